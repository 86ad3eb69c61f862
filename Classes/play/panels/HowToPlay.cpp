/*
 * Plays a looping picture demonstration inside a closable panel. createData builds the panel and
 * an invisible placeholder, then starts the loop: createPic swaps the picture in the slot and
 * gives the new one a timed action, which calls runStep, which calls createPic again. The loop has
 * no end of its own and stops when the current picture is removed.
 */
#include "play/panels/HowToPlay.h"

#include <string>

#include "engine/Action.h"
#include "engine/Menu.h"
#include "kit/PanelParts.h"
#include "shared/BridgeData.h"

namespace {
// Step 9 returns to frame 1, so from step 10 on the frame number is one behind the step: step 12
// shows frame 11.
constexpr int kFrameOfStep[HowToPlay::kSteps] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 9, 10, 11};
}

HowToPlay* HowToPlay::create() {
    return engine::makeAutoreleased<HowToPlay>();
}

int HowToPlay::frameOfStep(int step) {
    return step >= 1 && step <= kSteps ? kFrameOfStep[step - 1] : 1;
}

bool HowToPlay::init() {
    if (!initPanel()) {
        return false;
    }
    createData();
    return true;
}

void HowToPlay::createData() {
    const float w = winSize.width;
    const float h = winSize.height;
    addChild(PanelParts::shade(winSize), 0);
    engine::Sprite* panel = PanelParts::picture(this, "res/popup_common02.png", {w / 2, h / 2});
    engine::MenuItemImage* close = engine::MenuItemImage::create(
        "res/button_cancel.png", "res/button_cancel.png", [this](engine::Ref* sender) {
            buttonMotion(sender);
            popDown();
        });
    close->setCascadeOpacityEnabled(true);
    close->setPosition(w / 2 - 272, 48);
    engine::Menu* menu = engine::Menu::create({close});
    menu->setPosition(0, 0);
    addChild(menu, 1);
    setBackButton(close);

    const bool english = bridge->getLanguage() > 0;
    PanelParts::picture(
        this, english ? "res/how/eng_character_howtoplay.png" : "res/how/jpn_character_howtoplay.png",
        {w / 2, h / 2 + 246}, 5);

    // The first step removes whatever is in the slot; without a panel picture a bare node
    // stands in.
    engine::Sprite* placeholder = panel ? engine::Sprite::create("res/popup_common02.png") : nullptr;
    slot_ = placeholder ? static_cast<engine::Node*>(placeholder) : engine::Node::create();
    slot_->setOpacity(0);
    slot_->setPosition(w / 2, h / 2 - 48);
    addChild(slot_);
    // Frame 2 is shown at once and step 2 then shows it again, so it stays up for two delays, 1.12
    // s, at the start.
    createPic(2, 2);
}

void HowToPlay::createPic(int frame, int nextStep) {
    // The timer belongs to the picture, so removing the old picture also drops its pending step.
    // Calling a step out of turn therefore replaces the running chain and does not add a second
    // one.
    if (slot_) {
        slot_->removeFromParentAndCleanup(true);
    }
    // A missing frame keeps the demonstration's timing with an empty node in its place.
    engine::Node* picture = engine::Sprite::create("res/how/" + std::to_string(frame) + ".png");
    if (!picture) {
        picture = engine::Node::create();
    }
    picture->setPosition(winSize.width / 2, winSize.height / 2 - 48);
    picture->setCascadeOpacityEnabled(true);
    addChild(picture);
    slot_ = picture;
    shownFrame_ = frame;
    picture->runAction(
        engine::Sequence::create({engine::DelayTime::create(kStepSeconds),
                                  engine::CallFunc::create([this, nextStep] { runStep(nextStep); })}));
}

void HowToPlay::runStep(int step) {
    // An out-of-range step restarts the loop at 1 and keeps the table lookup within bounds.
    if (step < 1 || step > kSteps) {
        step = 1;
    }
    createPic(frameOfStep(step), step == kSteps ? 1 : step + 1);
}
