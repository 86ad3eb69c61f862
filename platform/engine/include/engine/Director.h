#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ActionManager.h"
#include "engine/Geometry.h"
#include "engine/Keyboard.h"
#include "engine/Ref.h"
#include "engine/Scheduler.h"
#include "engine/TextureCache.h"
#include "engine/Touch.h"

namespace engine {

class ChangedFrames;
class Node;
class Renderer;
class Scene;
class TextInputTarget;

// Keys the host forwards to the text box being edited.
enum class Key { Backspace, Delete, Return, Escape, Left, Right, Home, End };

// The frame loop and everything that lives for the whole run: the running scene, the design
// resolution, the scheduler, the action manager, the touch dispatcher, the texture cache and the
// autorelease pool. There is one director; the host drives it with mainLoop(dt).
class Director {
  public:
    static Director& instance();

    // The design area the game is laid out in, and the window (frame) it is shown in. With
    // show-all the design area keeps its aspect ratio inside the frame.
    void setDesignResolutionSize(float width, float height);
    Size getDesignResolutionSize() const { return designSize_; }
    // The design size: what screens read as the window size.
    Size getWinSize() const { return designSize_; }
    Size winSize() const { return designSize_; }
    Size getVisibleSize() const { return designSize_; }
    Vec2 getVisibleOrigin() const { return {}; }
    void setFrameSize(Size pixels) { frameSize_ = pixels; }
    Size getFrameSize() const { return frameSize_; }
    // Where the design area lands in the frame (pixels, y down from the frame's top left).
    Rect getViewportInFrame() const;
    // A point of the frame (pixels, y down) in design units (y up).
    Vec2 convertFrameToDesign(Vec2 framePixel) const;
    // Between view coordinates (y down from the top of the design area) and design units (y up).
    Vec2 convertToGL(Vec2 viewPoint) const { return {viewPoint.x, designSize_.height - viewPoint.y}; }
    Vec2 convertToUI(Vec2 glPoint) const { return {glPoint.x, designSize_.height - glPoint.y}; }
    void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
    double getAnimationInterval() const { return animationInterval_; }

    // The renderer is the host's; the director only draws with it.
    void setRenderer(Renderer* renderer);
    Renderer* getRenderer() const { return renderer_; }
    // Turns the names the game uses into files. The default asks FileUtils (writable directory,
    // then the packaged content); "" when the file is nowhere, so nothing loads.
    void setPathResolver(std::function<std::string(const std::string&)> resolver);
    std::string fullPathForFilename(const std::string& name) const;

    // Scenes. runWithScene starts the first scene at once; replaceScene swaps at the start of the
    // next frame (a TransitionFade wrapping the new scene fades through black). There is no
    // stack: the old scene exits, is cleaned up and released.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return running_.get(); }
    // The scene the game sees as current: the one inside a transition once it has begun.
    Scene* getContentScene() const;
    bool isInTransition() const;
    // Told each time a new content scene becomes the running one (after a transition ends, or at
    // once without one).
    void setSceneChangedCallback(std::function<void(Scene*)> callback);
    uint64_t getSceneChangeCount() const { return sceneChanges_; }
    // A screen marks a moment worth a picture (`what` names what it shows), `delay` seconds of
    // frame time from now; a host that takes screenshots is told, the director does nothing more.
    void markMoment(const std::string& what, double delay = 0);
    void setMomentCallback(std::function<void(const std::string& what, double delay)> callback);

    // One frame: pending scene change, pre-frame hooks and main-thread tasks, timers, actions,
    // per-frame hooks, drawing, then the autorelease pool. Does nothing while stopped.
    void mainLoop(float dt);
    // Whether the frames that follow reach the renderer. A frame that does not is still visited
    // whole (transforms, text, every node's draw) through a renderer that keeps nothing, so what
    // the game decides never depends on it; only the rasterising and showing are saved, for runs
    // whose frames no one sees.
    void setFramesRasterised(bool rasterised) { rasterised_ = rasterised; }
    bool framesRasterised() const { return rasterised_; }
    // A window that rests: a frame that would draw exactly what the last frame shown drew (the
    // same pictures, places, colours and clips) is neither drawn nor shown. Whatever moves, an
    // action, a label, a touch, an animation, changes what is drawn, so it is shown as before.
    void setFramesShownOnlyWhenChanged(bool onlyChanged);
    // The next frame is shown whatever it draws, and drawn whole: the window lost its picture, or
    // one is read back.
    void showNextFrame() { showNext_ = true; }
    // Whether a frame shown only when changed may be drawn in part, only where it changed, on a
    // renderer that keeps its picture between frames (on by default; off to measure against).
    void setFramesDrawnInPart(bool inPart) { inPart_ = inPart; }
    // Frames handed to the renderer to be shown, and those of them drawn in part.
    uint64_t getFramesShown() const { return framesShown_; }
    uint64_t getFramesShownInPart() const { return framesShownInPart_; }
    // The app goes to the background / comes back: no frames, actions or timers meanwhile, and
    // the first frame after coming back advances by zero. Touches in progress are cancelled
    // when the app goes.
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }
    // Frame time so far and frames run.
    double getTotalTime() const { return totalTime_; }
    uint64_t getTotalFrames() const { return totalFrames_; }
    float getDeltaTime() const { return lastDelta_; }

    // Hooks run at the start of each frame before any game code (the host advances audio and
    // feeds scripted input here). Returns an id for removal (0 for an empty hook). A hook added
    // by a hook first runs in the next frame.
    int addPreFrameHook(std::function<void(float)> hook);
    void removePreFrameHook(int id);
    // Runs a task on the main thread at the start of the next frame; callable from any thread.
    void runOnMainThread(std::function<void()> task);

    // Touch input from the host, in design units, with when it happened. Ignored while a
    // transition runs (touches in progress are cancelled when it starts).
    void handleTouch(TouchPhase phase, int id, float x, float y, InputTime time = {});
    void handleTouches(TouchPhase phase, const std::vector<TouchInput>& touches);

    // Every key the host sees go down or up, by the host's name for it, with its repeat flag.
    // While a text box is being edited the editing keys go to it and the rest do nothing; else
    // repeats are dropped, then the key touches have the key, then the keyboard listeners of
    // the running scene (none during a transition). The touches a key makes happened at `time`.
    void handleKeyEvent(const std::string& name, bool pressed, bool repeat, InputTime time = {});
    // While a key is offered to the keyboard listeners, when it happened (none otherwise).
    InputTime keyEventTime() const { return keyEventTime_; }
    // The host's input clock, in milliseconds, on which it times its input events: a screen
    // compares an event's time with the moment it read something else (none without a clock, as
    // in a run whose time is not the wall clock's). Forgotten by reset().
    void setInputClock(std::function<uint64_t()> clock) { inputClock_ = std::move(clock); }
    InputTime inputTimeNow() const { return inputClock_ ? InputTime(inputClock_()) : std::nullopt; }
    // Whether a screen needs its input timed to the millisecond (a play in progress): a host that
    // waits for its frames then takes its events in while it waits, at a small cost in processor
    // time that the other screens are spared. Forgotten by reset().
    void setInputTimedFinely(bool finely) { inputTimedFinely_ = finely; }
    bool inputTimedFinely() const { return inputTimedFinely_; }
    KeyTouches& getKeyTouches() { return keyTouches_; }
    // Sends touches made by keys on as the host's touch input.
    KeyTouches::Dispatch keyTouchDispatch();

    // Keyboard text input from the host, forwarded to the text box being edited.
    void handleTextInput(const std::string& utf8);
    // A turn of the mouse wheel over a design point, in lines, positive away from the player.
    void handleWheel(float x, float y, float lines);
    void handleKey(Key key);
    void setTextInputTarget(TextInputTarget* target);
    TextInputTarget* getTextInputTarget() const { return textTarget_; }
    bool isTextInputActive() const { return textTarget_ != nullptr; }
    // Told when editing starts or stops, so the host can open or close its text input.
    void setTextInputStateCallback(std::function<void(bool active)> callback);

    Scheduler& getScheduler() { return scheduler_; }
    ActionManager& getActionManager() { return actions_; }
    EventDispatcher& getEventDispatcher() { return dispatcher_; }
    TextureCache& getTextureCache() { return textures_; }

    void drainAutoreleasePool();
    // Ends the running scene and forgets everything: scenes, timers, actions, listeners,
    // textures, hooks. The design size and renderer stay. For shutdown and tests.
    void reset();

  private:
    Director();
    ~Director();
    void applyPendingScene();
    void setRunning(Scene* scene);
    void draw();
    void drawInto(Renderer& target);

    Size designSize_{640, 1136};
    Size frameSize_{640, 1136};
    double animationInterval_ = 1.0 / 60;
    Renderer* renderer_ = nullptr;
    bool rasterised_ = true;
    bool onlyChanged_ = false;
    bool showNext_ = true;
    bool inPart_ = true;
    uint64_t framesShown_ = 0;
    uint64_t framesShownInPart_ = 0;
    // The frames shown only when changed.
    std::unique_ptr<ChangedFrames> changed_;
    std::function<std::string(const std::string&)> resolver_;

    RefPtr<Scene> running_;
    RefPtr<Scene> pending_;  // to replace the running scene at the start of the next frame
    std::function<void(Scene*)> sceneChanged_;
    std::function<void(const std::string&, double)> moment_;
    uint64_t sceneChanges_ = 0;

    bool animating_ = true;
    bool zeroNextDelta_ = false;
    double totalTime_ = 0;
    uint64_t totalFrames_ = 0;
    float lastDelta_ = 0;

    struct PreFrameHook {
        int id;
        std::function<void(float)> hook;
    };
    std::vector<PreFrameHook> preFrameHooks_;
    std::vector<PreFrameHook> addedHooks_;  // added while the hooks run
    int nextHookId_ = 1;
    bool runningHooks_ = false;
    std::mutex tasksMutex_;
    std::vector<std::function<void()>> tasks_;
    // Keys pressed and released while one screen hands over to the next, for the next one once it
    // is there: a press is taken whole (down and up) by the screen that can act on it.
    struct HeldKey {
        std::string name;
        bool pressed;
    };
    static constexpr std::size_t kMostHeldKeys = 16;
    std::vector<HeldKey> heldKeys_;
    std::vector<std::string> droppedKeys_;  // pressed past the bound: their releases go too
    void deliverHeldKeys();

    TextInputTarget* textTarget_ = nullptr;
    std::function<void(bool)> textInputState_;
    std::function<uint64_t()> inputClock_;
    bool inputTimedFinely_ = false;
    InputTime keyEventTime_;

    Scheduler scheduler_;
    ActionManager actions_;
    EventDispatcher dispatcher_;
    TextureCache textures_;
    KeyTouches keyTouches_;
};

// Registers a one-by-one touch listener, placed by the scene graph, whose callbacks are the
// node's own onTouchBegan, onTouchMoved, onTouchEnded and onTouchCancelled.
template <class T>
EventListenerTouchOneByOne* listenTouchesOneByOne(T* node, bool swallow) {
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(swallow);
    listener->onTouchBegan = [node](Touch* t, Event* e) { return node->onTouchBegan(t, e); };
    listener->onTouchMoved = [node](Touch* t, Event* e) { node->onTouchMoved(t, e); };
    listener->onTouchEnded = [node](Touch* t, Event* e) { node->onTouchEnded(t, e); };
    listener->onTouchCancelled = [node](Touch* t, Event* e) { node->onTouchCancelled(t, e); };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, node);
    return listener;
}

// What receives typed text while it is being edited (the text box).
class TextInputTarget {
  public:
    virtual ~TextInputTarget() = default;
    virtual void insertText(const std::string& utf8) = 0;
    virtual void keyPressed(Key key) = 0;
    // Another target took over or the director was reset.
    virtual void textInputDetached() = 0;
};

}  // namespace engine
