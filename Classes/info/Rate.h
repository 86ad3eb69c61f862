#pragma once

#include <string>

#include "engine/Menu.h"
#include "kit/XTLayer.h"

// Asks the player to review the game, with a button that opens its store page.
class Rate : public XTLayer {
  public:
    static Rate* create();
    bool init() override;
    void createData();

    void ratePressed(engine::Ref* sender);

    engine::MenuItem* getRateButton() const { return rateButton_; }
    float getPanelWidth() const { return panelWidth_; }

  private:
    engine::MenuItem* rateButton_ = nullptr;  // a child of this panel
    float panelWidth_ = 0;
    std::string storeUrl_;  // taken when the panel is built
};
