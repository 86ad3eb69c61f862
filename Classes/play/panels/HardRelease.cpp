/*
 * Puts up a popup saying that a Hard chart was added for the song currently selected in the
 * bridge. init stacks the shade, the panel picture, the message and the OK button, and okPressed
 * hands control back through the stored callback before popDown closes the panel. closing_ is set
 * on the first press and not reset, so one panel reports once.
 */
#include "play/panels/HardRelease.h"

#include "engine/Label.h"
#include "engine/Menu.h"
#include "kit/PanelParts.h"
#include "shared/BridgeData.h"

HardRelease* HardRelease::create(Callback callback) {
    return engine::makeAutoreleased<HardRelease>(std::move(callback));
}

std::string HardRelease::message(const std::string& title, int language) {
    // A negative language also falls through to the Japanese text.
    if (language > 0) {
        return "Hard mode has been added for\n" + title + ".";
    }
    return title + " に\nHard モードが追加されました。";
}

bool HardRelease::init(Callback callback) {
    if (!initPanel()) {
        return false;
    }
    callback_ = std::move(callback);

    addChild(PanelParts::shade(winSize));
    engine::Sprite* panel =
        PanelParts::picture(this, "res/popup_common01.png", {winSize.width / 2, winSize.height / 2});
    engine::Vec2 centre;
    // controlsHost fills in centre as well, and the message and button are both placed from it, so
    // it has to come first.
    engine::Node* host = PanelParts::controlsHost(this, panel, winSize, centre);

    const std::string title = bridge->getSelectMusic()["title"].asString();
    messageLabel_ =
        engine::Label::createWithTTF(message(title, bridge->getLanguage()), fontFile, largeFontSize, {},
                                     engine::TextAlign::Center, engine::VerticalAlign::Top);
    messageLabel_->setLineHeight(39);
    // Anchored at its top middle, the text grows downward when a title needs more lines.
    messageLabel_->setAnchorPoint({0.5f, 1});
    messageLabel_->setPosition(centre.x, centre.y + 114);
    host->addChild(messageLabel_);

    okButton_ = PanelParts::captionButton("res/button_common.png", "OK", fontFile, largeFontSize,
                                          [this](engine::Ref* sender) { okPressed(sender); });
    okButton_->setPosition(centre.x, centre.y - 132);
    engine::Menu* menu = engine::Menu::create({okButton_});
    menu->setPosition(0, 0);
    host->addChild(menu, 10);
    setMainButton(okButton_);
    return true;
}

void HardRelease::okPressed(engine::Ref* sender) {
    // The closing motion takes 0.3 s; a second press in it must not call back or close twice.
    if (closing_) {
        return;
    }
    closing_ = true;
    buttonMotion(sender);
    if (callback_) {
        callback_(this);
    }
    popDown();
}
