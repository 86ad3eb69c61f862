/*
 * Builds a popup that asks for a review and opens the store address when its button is pressed.
 * Its init sets up the layer and calls createData, which frames the panel, reads the address and
 * language from the bridge and wires the button to ratePressed. The title, text and button are
 * children of the layer, placed from the window centre, so they do not depend on the panel
 * picture.
 */
#include "info/Rate.h"

#include "engine/Application.h"
#include "engine/Label.h"
#include "info/InfoFrame.h"
#include "kit/PanelParts.h"
#include "shared/BridgeData.h"

namespace {
constexpr float kLineHeight = 39;
}

Rate* Rate::create() {
    return engine::makeAutoreleased<Rate>();
}

bool Rate::init() {
    if (!initPanel()) {
        return false;
    }
    createData();
    return true;
}

void Rate::createData() {
    const float w = winSize.width;
    const float h = winSize.height;
    if (engine::Sprite* panel = InfoFrame::build(this, "res/popup_common01.png")) {
        // Stays 0 when the picture is missing.
        panelWidth_ = panel->getContentSize().width;
    }
    storeUrl_ = bridge->getStoreUrl();
    const bool english = bridge->getLanguage() != 0;
    PanelParts::picture(this,
                        english ? "res/eng_character_rateourapp.png" : "res/jpn_character_rateourapp.png",
                        {w / 2, h / 2 + 156}, 5);
    const char* message = english ? "Enjoying Velnari?\nPlease rate it. Thanks!"
                                  : "“Velnari”を楽しんでいますか？\nレビューをいただけると嬉しいです。";
    if (engine::Label* text =
            engine::Label::createWithTTF(message, fontFile, static_cast<float>(largeFontSize), {},
                                         engine::TextAlign::Center, engine::VerticalAlign::Top)) {
        text->setLineHeight(kLineHeight);
        // The position is the top edge: two lines reach from 119 down to 119 - 2 × 39 = 41 above
        // the centre.
        text->setAnchorPoint({0.5f, 1});
        text->setPosition(w / 2, h / 2 + 119);
        addChild(text, 5);
    }
    engine::MenuItemImage* button = PanelParts::captionButton(
        "res/button_common.png", english ? "Rate" : "いいよ", fontFile, static_cast<float>(largeFontSize),
        [this](engine::Ref* sender) { ratePressed(sender); });
    button->setPosition(w / 2, h / 2 - 132);
    rateButton_ = button;
    engine::Menu* menu = engine::Menu::create({button});
    menu->setPosition(0, 0);
    addChild(menu, 10);
    // Enter presses this button; the back key stays with the close button that InfoFrame set.
    setMainButton(button);
}

void Rate::ratePressed(engine::Ref* sender) {
    buttonMotion(sender);
    // With no address a press gives only the sound and motion. The panel stays open either way.
    if (!storeUrl_.empty()) {
        engine::Application::openURL(storeUrl_);
    }
}
