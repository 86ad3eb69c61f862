/*
 * Builds the panel that asks whether to quit, and acts on the first answer only. init() takes the
 * language from the bridge and places the question and buttons around the centre that
 * controlsHost() fills in. Both button handlers share answered_, so whichever is pressed first
 * shuts out the other while the closing motion runs.
 */
#include "app/QuitConfirm.h"

#include "app/AppDelegate.h"
#include "kit/PanelParts.h"
#include "shared/BridgeData.h"

namespace {

// On "res/popup_common01.png": the question between the heading rule and the buttons, the two
// buttons side by side where the other dialogs have their one.
constexpr float kQuestionRise = 30;
constexpr float kButtonDrop = 132;
constexpr float kButtonApart = 126;

}  // namespace

QuitConfirm* QuitConfirm::create() {
    return engine::makeAutoreleased<QuitConfirm>();
}

bool QuitConfirm::init() {
    if (!initPanel()) {
        return false;
    }
    addChild(PanelParts::shade(winSize));
    engine::Sprite* board =
        PanelParts::picture(this, "res/popup_common01.png", {winSize.width / 2, winSize.height / 2}, 1);
    engine::Vec2 centre;
    engine::Node* host = PanelParts::controlsHost(this, board, winSize, centre);
    // Language 0 is Japanese; any other value gets the English texts.
    const bool japanese = bridge->getLanguage() == 0;

    question_ = engine::Label::createWithTTF(japanese ? kQuestionJapanese : kQuestionEnglish, fontFile,
                                             largeFontSize);
    if (question_) {
        question_->setPosition(centre.x, centre.y + kQuestionRise);
        host->addChild(question_, 1);
    }
    quit_ = PanelParts::captionButton("res/button_common.png", japanese ? kQuitJapanese : kQuitEnglish,
                                      fontFile, largeFontSize, [this](engine::Ref* s) { quitPressed(s); });
    cancel_ =
        PanelParts::captionButton("res/button_common.png", japanese ? kCancelJapanese : kCancelEnglish,
                                  fontFile, largeFontSize, [this](engine::Ref* s) { cancelPressed(s); });
    engine::Menu* menu = engine::Menu::create();
    // The menu sits at the host's origin, so button positions are the host's own coordinates. With
    // centre.x at 320 the buttons stand at 194 and 446.
    menu->setPosition(0, 0);
    if (quit_) {
        quit_->setPosition(centre.x - kButtonApart, centre.y - kButtonDrop);
        menu->addChild(quit_);
    }
    if (cancel_) {
        cancel_->setPosition(centre.x + kButtonApart, centre.y - kButtonDrop);
        menu->addChild(cancel_);
    }
    host->addChild(menu, 2);
    // Enter goes to Quit and Back to Cancel, so a second Escape closes the panel and does not end
    // the game.
    setMainButton(quit_);
    setBackButton(cancel_);
    return true;
}

void QuitConfirm::quitPressed(engine::Ref* sender) {
    if (answered_) {
        return;
    }
    // Set before the motion starts, so that a further press finds the question already answered.
    answered_ = true;
    buttonMotion(sender);
    AppDelegate::requestQuit(0);
}

void QuitConfirm::cancelPressed(engine::Ref* sender) {
    if (answered_) {
        return;
    }
    answered_ = true;
    buttonMotion(sender);
    popDown();
}
