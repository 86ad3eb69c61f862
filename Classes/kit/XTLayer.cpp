/*
 * Turns raw touches and keys into the hooks and button presses that screens and panels build on.
 * Single touches are wrapped into lists, so both kinds of listener share one path: the begin
 * stores point and time, the end runs the recogniser, then the end hooks. Swipes and long taps are
 * reported at once, while short touches are counted until a timer decides between tap and double
 * tap. Keys go to the layer's own hook or to its named buttons, and a swallowing panel keeps the
 * rest. The button and panel motions at the end are shared by the layers that derive from this
 * one.
 */
#include "kit/XTLayer.h"

#include <sys/time.h>

#include <cmath>
#include <limits>

#include "engine/Director.h"
#include "engine/UserDefault.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/criadx2le.h"

namespace {

void playPanelSound() {
    criadx2le::playCueById(terms::kEffectPlayer, terms::kCuePanel);
}

// One clock for all layers, built on first use. While it is empty, millisecondNow reads the wall
// clock.
std::function<int64_t()>& millisecondClock() {
    static std::function<int64_t()> clock;
    return clock;
}

// A null touch becomes an empty list, which locationOf answers with the origin.
std::vector<engine::Touch*> oneTouch(engine::Touch* touch) {
    return touch ? std::vector<engine::Touch*>{touch} : std::vector<engine::Touch*>{};
}

// Travel per millisecond; a swipe that ends within the millisecond it began is infinitely fast.
float speedOf(float distance, int64_t elapsedMs) {
    // For example, 360 units in 120 ms give 3. A negative time, possible when the wall clock is
    // set back, also counts as infinitely fast.
    return elapsedMs > 0 ? distance / static_cast<float>(elapsedMs) : std::numeric_limits<float>::infinity();
}

}  // namespace

XTLayer::XTLayer()
    : bridge(BridgeData::sharedData()),
      settings(&engine::UserDefault::instance()),
      winSize(engine::Director::instance().getWinSize()) {}

bool XTLayer::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [this](const std::string& name) { return keyPressed(name); };
    // No button acts on a release; it is only kept from the layers beneath when this one takes
    // every key.
    keys->onKeyReleased = [this](const std::string&) { return takesEveryKey; };
    engine::Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, this);
    return true;
}

bool XTLayer::initPanel() {
    // Named with its class, so the call stays out of a derived init, which can therefore call
    // initPanel without recursing.
    if (!XTLayer::init()) {
        return false;
    }
    listenTouchesOneByOne(true);
    setCascadeOpacityEnabled(true);
    return true;
}

engine::EventListenerTouchOneByOne* XTLayer::listenTouchesOneByOne(bool swallow) {
    // The latest call decides: listening again without swallowing gives the keys back.
    takesEveryKey = swallow;
    engine::EventListenerTouchOneByOne* listener = engine::Layer::listenTouchesOneByOne(swallow);
    if (listener && swallow) {
        // A panel that takes every touch takes the wheel too: a list beneath it does not scroll.
        listener->onWheel = [](engine::Vec2, float) { return true; };
    }
    return listener;
}

// The layer holds a reference to the button. Null clears it, and Back then goes to
// backWithoutButton.
void XTLayer::setBackButton(engine::MenuItem* button) {
    backButton = button;
}

void XTLayer::setMainButton(engine::MenuItem* button) {
    mainButton = button;
}

namespace {

// What a finger could press: enabled in an enabled menu, shown, on the screen.
bool pressable(const engine::MenuItem* button) {
    if (button == nullptr || !button->isEnabled() || !button->isRunning() || !button->isVisibleInTree()) {
        return false;
    }
    // A button whose parent is no menu is judged by its own state alone.
    const auto* menu = dynamic_cast<const engine::Menu*>(button->getParent());
    return menu == nullptr || menu->isEnabled();
}

}  // namespace

// Tries the layer's own hook, then the named button, then backWithoutButton. The result tells the
// dispatcher whether the key is used up.
bool XTLayer::keyPressed(const std::string& name) {
    if (!engine::isBackKey(name) && xtKeyPressed(name)) {
        return true;
    }
    engine::MenuItem* button = engine::isBackKey(name)      ? backButton.get()
                               : engine::isConfirmKey(name) ? mainButton.get()
                                                            : nullptr;
    if (pressable(button)) {
        // Kept alive through its callback, which may close this very panel.
        const engine::RefPtr<engine::MenuItem> pressed(button);
        pressed->activate();
        return true;
    }
    // Asked only when no back button is named. One that is merely hidden or disabled does not lead
    // here, so Back cannot slip past a button that is blocked for the moment.
    if (engine::isBackKey(name) && backButton == nullptr && backWithoutButton()) {
        return true;
    }
    return takesEveryKey;
}

int64_t XTLayer::millisecondNow() {
    if (const auto& clock = millisecondClock()) {
        return clock();
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    // Widened before multiplying, since present-day seconds times 1000 do not fit in 32 bits.
    return static_cast<int64_t>(now.tv_sec) * 1000 + static_cast<int64_t>(now.tv_usec) / 1000;
}

void XTLayer::setMillisecondClock(std::function<int64_t()> clock) {
    millisecondClock() = std::move(clock);
}

const char* XTLayer::directionName(XTTouchDirection d) {
    switch (d) {
        case LEFT:
            return "LEFT";
        case RIGHT:
            return "RIGHT";
        case UP:
            return "UP";
        case DOWN:
            return "DOWN";
    }
    // Reached only by a value outside the enum.
    return "";
}

bool XTLayer::onTouchBegan(engine::Touch* touch, engine::Event* event) {
    onTouchesBegan(oneTouch(touch), event);
    return true;
}

void XTLayer::onTouchMoved(engine::Touch* touch, engine::Event* event) {
    onTouchesMoved(oneTouch(touch), event);
}

void XTLayer::onTouchEnded(engine::Touch* touch, engine::Event* event) {
    onTouchesEnded(oneTouch(touch), event);
}

void XTLayer::onTouchCancelled(engine::Touch* touch, engine::Event* event) {
    onTouchesCancelled(oneTouch(touch), event);
}

engine::Vec2 XTLayer::locationOf(const std::vector<engine::Touch*>& touches) const {
    // Only the first finger of a list is looked at.
    if (touches.empty() || touches.front() == nullptr) {
        return {};
    }
    return convertToNodeSpace(touches.front()->getLocation());
}

void XTLayer::onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event) {
    // Gesture state is per layer: a second finger restarts it.
    moved = false;
    touchStartTime = millisecondNow();
    // Stored before the hooks run, so that they already see the new gesture's start.
    beginPoint = locationOf(touches);
    xtTouchesBegan(beginPoint);
    xtTouchesBegan(touches, event);
}

void XTLayer::onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event) {
    moved = true;
    xtTouchesMoved(locationOf(touches));
    xtTouchesMoved(touches, event);
}

void XTLayer::onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event) {
    endPoint = locationOf(touches);
    // Swipe and long-tap hooks therefore run before the end hooks; tap and double tap follow later
    // from the timer.
    recogniseGesture();
    xtTouchesEnded(endPoint);
    xtTouchesEnded(touches, event);
}

// A cancelled touch is no gesture and calls no hook.
void XTLayer::onTouchesCancelled(const std::vector<engine::Touch*>&, engine::Event*) {}

// Tests swipe, long tap and short touch in that order, and the first match wins. With the defaults
// and a window 1000 wide, 301 units sideways in 200 ms are a swipe and 300 are not. The same 301
// units in 600 ms are too slow for a swipe and end as a long tap.
void XTLayer::recogniseGesture() {
    const int64_t elapsed = millisecondNow() - touchStartTime;
    const float elapsedMs = static_cast<float>(elapsed);
    // Begin minus end: a finger going from x 100 to x 500 gives -400, hence LEFT. Likewise an end
    // point with the larger y gives DOWN.
    const float dx = beginPoint.x - endPoint.x;
    const float dy = beginPoint.y - endPoint.y;
    // Asked for afresh, while winSize keeps the value from the layer's construction.
    const engine::Size window = engine::Director::instance().getWinSize();
    const float adx = std::fabs(dx);
    const float ady = std::fabs(dy);

    // Travel in percent of the window, compared as |d| × 100 > 30 × size so that exactly 30 % is
    // no swipe despite rounding.
    if (adx > ady) {
        if (adx * 100.0f > swipeMinDistance * window.width && elapsedMs < swipeMaxDuration) {
            direction = dx < 0 ? LEFT : RIGHT;
            xtSwipeGesture(direction, adx, speedOf(adx, elapsed));
            return;
        }
    } else if (adx < ady) {
        if (ady * 100.0f > swipeMinDistance * window.height && elapsedMs < swipeMaxDuration) {
            direction = dy < 0 ? DOWN : UP;
            xtSwipeGesture(direction, ady, speedOf(ady, elapsed));
            return;
        }
    }
    if (elapsedMs >= longTapDuration) {
        xtLongTapGesture(endPoint);
        return;
    }
    // A short touch opens the double-tap window, or counts within it.
    if (tapCount == 0) {
        touchStartTime = millisecondNow();
        schedule([this](float dt) { tapHandler(dt); }, doubleTapInterval / 1000.0f, 1, 0.0f, kTapHandlerKey);
    }
    ++tapCount;
}

// Closes the window and reports what was counted. A single tap is thus known only after the window
// has run out, and three or more touches report nothing.
void XTLayer::tapHandler(float) {
    unschedule(kTapHandlerKey);
    const int taps = tapCount;
    // Cleared before the hooks, so the next short touch opens a new window.
    tapCount = 0;
    if (taps == 1) {
        // Any move event rules out a single tap, even one far too short for a swipe.
        if (!moved) {
            xtTapGesture(endPoint);
        }
    } else if (taps == 2) {
        xtDoubleTapGesture(endPoint);
    }
}

void XTLayer::xtTouchesBegan(const std::vector<engine::Touch*>&, engine::Event*) {}
void XTLayer::xtTouchesMoved(const std::vector<engine::Touch*>&, engine::Event*) {}
void XTLayer::xtTouchesEnded(const std::vector<engine::Touch*>&, engine::Event*) {}
void XTLayer::xtTouchesBegan(engine::Vec2) {}
void XTLayer::xtTouchesMoved(engine::Vec2) {}
void XTLayer::xtTouchesEnded(engine::Vec2) {}
void XTLayer::xtTapGesture(engine::Vec2) {}
void XTLayer::xtDoubleTapGesture(engine::Vec2) {}
void XTLayer::xtLongTapGesture(engine::Vec2) {}
void XTLayer::xtSwipeGesture(XTTouchDirection, float, float) {}

void XTLayer::buttonMotion(engine::Ref* sender) {
    bridge->setEffectPlaybackId(criadx2le::playCueById(terms::kEffectPlayer, terms::kCueButton));
    buttonMotionNoSE(sender);
}

void XTLayer::buttonMotionNoSE(engine::Ref* sender) {
    // A sender that is no node gets no motion, though buttonMotion has already played its sound.
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (node == nullptr) {
        return;
    }
    // The scale is set outright, not multiplied, so this suits buttons whose resting scale is 1.
    node->setScale(0.9f);
    node->runAction(engine::Sequence::create(
        {engine::DelayTime::create(0.082f), engine::CallFunc::create([node] { node->setScale(1.0f); })}));
}

// MoveTo starts from wherever the panel stands, so the opener has to place it at (0, -50) first.
// In a Spawn the sound starts together with the motion.
engine::FiniteTimeAction* XTLayer::popUp() {
    return engine::Spawn::create({engine::MoveTo::create(0.3f, {0, 0}), engine::FadeIn::create(0.3f),
                                  engine::CallFunc::create(playPanelSound)});
}

engine::FiniteTimeAction* XTLayer::popUpNoSE() {
    return engine::Spawn::create({engine::MoveTo::create(0.3f, {0, 0}), engine::FadeIn::create(0.3f)});
}

void XTLayer::popDown() {
    // The removal follows the Spawn in sequence, so it waits until both move and fade have
    // finished.
    runAction(engine::Sequence::create(
        {engine::Spawn::create({engine::MoveTo::create(0.3f, {0, -50}), engine::FadeOut::create(0.3f),
                                engine::CallFunc::create(playPanelSound)}),
         engine::RemoveSelf::create(true)}));
}
