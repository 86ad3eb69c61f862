/*
 * Shows a turning spinner and holds back touches and keys while it is on the screen. Its init
 * registers the swallowing listener before it looks for the pictures, so the wait blocks input
 * even when they are missing.
 */
#include "kit/Loading.h"

#include "engine/Action.h"
#include "kit/PanelParts.h"

namespace {

constexpr float kRightOfCentre = 272;
constexpr float kHeight = 48;
constexpr float kSpinnerScale = 0.5f;

}  // namespace

Loading* Loading::create() {
    return engine::makeAutoreleased<Loading>();
}

bool Loading::init() {
    if (!XTLayer::init()) {
        return false;
    }
    // No back or main button is named here, so keys are swallowed without effect.
    listenTouchesOneByOne(true);
    engine::Sprite* base =
        PanelParts::picture(this, "res/preloader02.png", {winSize.width / 2 + kRightOfCentre, kHeight});
    if (!base) {
        return true;
    }
    const engine::Size size = base->getContentSize();
    // Placed in the space of the base, where half its size is its middle.
    spinner = PanelParts::picture(base, "res/preloader01.png", {size.width / 2, size.height / 2});
    if (spinner) {
        spinner->setScale(kSpinnerScale);
        engine::Sprite* turning = spinner;
        // Back to 0 after each turn, so the angle never grows without bound.
        spinner->runAction(engine::RepeatForever::create(
            engine::Sequence::create({engine::RotateBy::create(kTurnSeconds, 360),
                                      engine::CallFunc::create([turning] { turning->setRotation(0); })})));
    }
    return true;
}
