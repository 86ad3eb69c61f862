#pragma once

#include <string>

#include "engine/EditBox.h"
#include "engine/Menu.h"
#include "kit/XTLayer.h"

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

// Lets the player choose another user name. The name is kept on the device only once the server
// has taken it; until then, and when it refuses, the old name stays everywhere.
class NameChange : public XTLayer, public engine::EditBoxDelegate {
  public:
    static NameChange* create();
    bool init() override;
    void createBack();

    // Puts "NO NAME" into an empty box, then sends it.
    void nameCheck();
    // Sends the box's text as the new name; nameEntryRequest stores it on the server's yes.
    void nameEntry();
    void nameEntryRequest(engine::HttpClient* client, engine::HttpResponse* response);

    void okPressed(engine::Ref* sender);
    void closePressed(engine::Ref* sender);

    void editBoxReturn(engine::EditBox* box) override;

    static constexpr int kMaxNameLength = 12;
    static constexpr const char* kEmptyName = "NO NAME";

    engine::EditBox* getBox() const { return box_; }
    engine::MenuItem* getOkButton() const { return okButton_; }
    engine::MenuItem* getCloseButton() const { return closeButton_; }
    const std::string& getReturnedText() const { return returnedText_; }

  private:
    engine::EditBox* box_ = nullptr;
    engine::MenuItem* okButton_ = nullptr;
    engine::MenuItem* closeButton_ = nullptr;
    std::string returnedText_;
    std::string sentName_;
    bool okOnce_ = true;  // cleared by the first OK tap
};
