#pragma once

#include <functional>
#include <string>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "kit/XTLayer.h"

// Tells the player that the Hard chart of the song just played has been opened.
class HardRelease : public XTLayer {
  public:
    using Callback = std::function<void(HardRelease*)>;

    static HardRelease* create(Callback callback);
    using XTLayer::init;
    bool init(Callback callback);

    // The message for a title in the language given (0 Japanese, otherwise English).
    static std::string message(const std::string& title, int language);
    void okPressed(engine::Ref* sender);

    engine::Label* getMessageLabel() const { return messageLabel_; }
    engine::MenuItem* getOkButton() const { return okButton_; }

  private:
    Callback callback_;
    engine::Label* messageLabel_ = nullptr;
    engine::MenuItem* okButton_ = nullptr;
    bool closing_ = false;
};
