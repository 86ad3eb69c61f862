#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Menu.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Touch.h"

class BridgeData;
namespace engine {
class UserDefault;
}

// Direction of a swipe, named from the end point back to the begin point: a finger that travels
// to the right reports LEFT.
enum XTTouchDirection : int32_t {
    LEFT = 0,
    RIGHT = 1,
    UP = 2,
    DOWN = 3,
};

// The base of every screen and panel: touch routing with single-point and touch-list hooks, the
// tap, double-tap, long-tap and swipe gestures, and what all screens share (the hand-over state,
// the UI font and its sizes, the window size, the button and panel motions).
class XTLayer : public engine::Layer {
  public:
    XTLayer();
    bool init() override;

    // Single-touch listener callbacks: each hands its touch on as a one-element list.
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    void onTouchCancelled(engine::Touch* touch, engine::Event* event) override;
    // All-at-once listener callbacks; the end of a touch runs the gesture recogniser.
    void onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onTouchesCancelled(const std::vector<engine::Touch*>& touches, engine::Event* event) override;

    // Hooks for the screens; all do nothing here.
    virtual void xtTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event);
    virtual void xtTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event);
    virtual void xtTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event);
    virtual void xtTouchesBegan(engine::Vec2 position);
    virtual void xtTouchesMoved(engine::Vec2 position);
    virtual void xtTouchesEnded(engine::Vec2 position);
    virtual void xtTapGesture(engine::Vec2 position);
    virtual void xtDoubleTapGesture(engine::Vec2 position);
    virtual void xtLongTapGesture(engine::Vec2 position);
    virtual void xtSwipeGesture(XTTouchDirection direction, float distance, float speed);

    // Wall-clock milliseconds (seconds × 1000 + microseconds / 1000).
    static int64_t millisecondNow();
    // Tests set the clock the gestures are timed by; an empty function restores the wall clock.
    static void setMillisecondClock(std::function<int64_t()> clock);
    static const char* directionName(XTTouchDirection direction);

    // The timer of the double-tap window.
    void tapHandler(float dt);

    // The standard button press: the button sound, then the sender shrinks to 0.9 for 0.082 s.
    void buttonMotion(engine::Ref* sender);
    void buttonMotionNoSE(engine::Ref* sender);
    // The opening motion of a panel, for its opener to run on it: up from (0, -50) to (0, 0)
    // while fading in over 0.3 s, with the panel sound or without.
    engine::FiniteTimeAction* popUp();
    engine::FiniteTimeAction* popUpNoSE();
    // Closes this panel: down to (0, -50) while fading out over 0.3 s with the panel sound, then
    // the panel removes itself.
    void popDown();

    // Keys for the screen: Escape (or a phone's or game pad's Back button) presses the back
    // button, Enter the main button, while that button is shown and enabled, as a finger would
    // (its callback runs with it as the sender). The topmost layer with a button for the key
    // takes it, and a panel that takes every touch takes every key too, so that nothing beneath
    // it is pressed. A screen or panel names its buttons once, after making them (a dialog that
    // comes and goes names its button each time, and none once it has gone).
    void setBackButton(engine::MenuItem* button);
    void setMainButton(engine::MenuItem* button);
    engine::MenuItem* getBackButton() const { return backButton.get(); }
    engine::MenuItem* getMainButton() const { return mainButton.get(); }
    // A panel's touch listener; with swallow on, the panel keeps every touch and every key.
    engine::EventListenerTouchOneByOne* listenTouchesOneByOne(bool swallow);
    // The start of a popup panel's init: the layer, a touch listener that keeps every touch and
    // key from the screen beneath, and opacity that passes to its parts for the fades.
    bool initPanel();

    // A new scene holding one new layer of type T (the scene alone when the layer cannot be made).
    template <class T>
    static engine::Scene* sceneWith() {
        engine::Scene* scene = engine::Scene::create();
        if (scene == nullptr) {
            return nullptr;
        }
        if (T* layer = T::create()) {
            scene->addChild(layer);
        }
        return scene;
    }

    BridgeData* getBridge() const { return bridge; }
    engine::UserDefault* getSettings() const { return settings; }
    const std::string& getFontFile() const { return fontFile; }
    engine::Size getWinSize() const { return winSize; }
    int getSmallFontSize() const { return smallFontSize; }
    int getLargeFontSize() const { return largeFontSize; }
    XTTouchDirection getDirection() const { return direction; }

    static constexpr const char* kTapHandlerKey = "XTLayer::tapHandler";

  protected:
    XTTouchDirection direction = LEFT;
    float swipeMinDistance = 30.0f;    // percent of the window width or height
    float swipeMaxDuration = 500.0f;   // milliseconds
    float longTapDuration = 500.0f;    // milliseconds
    float doubleTapInterval = 250.0f;  // milliseconds
    engine::Vec2 beginPoint{};
    engine::Vec2 endPoint{};
    bool moved = false;
    int64_t touchStartTime = 0;
    int tapCount = 0;

    BridgeData* bridge = nullptr;
    engine::UserDefault* settings = nullptr;  // the persistent key-value settings
    std::string fontFile = "fonts/NotoSans.ttf";
    engine::Size winSize{};
    int smallFontSize = 19;
    int largeFontSize = 26;

  private:
    engine::Vec2 locationOf(const std::vector<engine::Touch*>& touches) const;
    void recogniseGesture();
    bool keyPressed(const std::string& name);

  protected:
    // Escape (or a Back) on a layer that has no back button to press: true when the layer acted on
    // it. Nothing by default.
    virtual bool backWithoutButton() { return false; }
    // A key offered to the layer itself before Enter presses its main button (Escape and Back are
    // always its back button's): true when the layer used it. Nothing by default.
    virtual bool xtKeyPressed(const std::string& /*name*/) { return false; }

  private:
    engine::RefPtr<engine::MenuItem> backButton;
    engine::RefPtr<engine::MenuItem> mainButton;
    bool takesEveryKey = false;
};
