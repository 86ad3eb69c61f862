/*
 * Runs the program's frame loop and holds the scene being shown, passing time, input and drawing
 * on to it. Each mainLoop() pass that is not stopped first settles a scene change, then delivers
 * held keys, runs hooks and queued tasks, advances timers and actions, draws, and drains the
 * autorelease pool. A scene asked for while another runs waits in pending_ until
 * applyPendingScene() takes it, so scenes do not change under the code that asked. Input goes
 * straight to the dispatcher, except that keys pressed during a transition are kept for the next
 * scene. Only the task queue is guarded by a lock; the rest expects one thread.
 */
#include "engine/Director.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/ChangedFrames.h"
#include "engine/FileUtils.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"

namespace engine {

namespace {

// Takes the quads of a frame that is not shown and keeps none of them. Pictures and text are
// still made by the real renderer, as nodes ask for them whether or not a frame is shown.
class DiscardingRenderer : public Renderer {
  public:
    explicit DiscardingRenderer(Renderer& real) : real_(real) {}
    TexturePtr loadTexture(const std::string& path) override { return real_.loadTexture(path); }
    TexturePtr renderText(const std::string& utf8, const TextStyle& style) override {
        return real_.renderText(utf8, style);
    }
    void beginFrame(Color4B) override {}
    void drawQuad(const Texture*, const QuadVertex (&)[4]) override {}
    void pushClip(const Rect&) override {}
    void popClip() override {}
    void endFrame() override {}

  private:
    Renderer& real_;
};

}  // namespace

Director& Director::instance() {
    // Never destroyed: nodes released during shutdown still reach it.
    static Director* director = new Director();
    return *director;
}

Director::Director() = default;
Director::~Director() = default;

// A size that is zero, negative or not finite is ignored and the earlier one stays, since the
// viewport and touch conversions divide by it.
void Director::setDesignResolutionSize(float width, float height) {
    if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0) {
        designSize_ = {width, height};
    }
}

// Fits the design area into the frame at one scale for both axes and centres it, leaving bars on
// two sides when the shapes differ. A 960x640 design in a 1920x1080 frame gives scales 2 and
// 1.6875; the smaller wins, so the view is 1620x1080 at x 150, y 0. Before the frame size is
// known, the design area itself is the answer.
Rect Director::getViewportInFrame() const {
    if (frameSize_.width <= 0 || frameSize_.height <= 0) {
        return {0, 0, designSize_.width, designSize_.height};
    }
    const float scale =
        std::min(frameSize_.width / designSize_.width, frameSize_.height / designSize_.height);
    const float w = designSize_.width * scale;
    const float h = designSize_.height * scale;
    return {(frameSize_.width - w) / 2, (frameSize_.height - h) / 2, w, h};
}

// Undoes the viewport's offset and scale and turns y round, as frame pixels count down from the
// top and design units up from the bottom. With a 960x640 design in a 1920x1080 frame, pixel (150,
// 0) becomes (0, 640). Pixels in the bars give points outside the design area.
Vec2 Director::convertFrameToDesign(Vec2 framePixel) const {
    const Rect view = getViewportInFrame();
    if (view.size.width <= 0 || view.size.height <= 0) {
        return {};
    }
    const float scale = view.size.width / designSize_.width;
    return {(framePixel.x - view.origin.x) / scale,
            designSize_.height - (framePixel.y - view.origin.y) / scale};
}

void Director::setRenderer(Renderer* renderer) {
    if (renderer != renderer_) {
        textures_.clear();  // textures belong to the renderer that made them
        // The frame records hold a reference to the old renderer, so they go with it; draw() makes
        // new ones when they are next needed.
        changed_.reset();
        showNext_ = true;
    }
    renderer_ = renderer;
}

// Dropping the records leaves nothing to compare with, so the next frame is shown whole.
void Director::setFramesShownOnlyWhenChanged(bool onlyChanged) {
    onlyChanged_ = onlyChanged;
    changed_.reset();
    showNext_ = true;
}

void Director::setPathResolver(std::function<std::string(const std::string&)> resolver) {
    resolver_ = std::move(resolver);
}

// A resolver that is set decides alone, even for an empty name; FileUtils is asked only without
// one.
std::string Director::fullPathForFilename(const std::string& name) const {
    if (resolver_) {
        return resolver_(name);
    }
    return name.empty() ? name : FileUtils::instance().fullPathFor(name);
}

// ---- scenes ----

void Director::runWithScene(Scene* scene) {
    // Only the first scene starts this way; with one already running the call does nothing, and
    // replaceScene() is the way to change it.
    if (!scene || running_) {
        return;
    }
    setRunning(scene);
}

// With a scene already running, the change waits for applyPendingScene(), so the caller, often a
// node of the running scene, is not torn down during its own call. A second call before then
// replaces the first request.
void Director::replaceScene(Scene* scene) {
    if (!scene || scene == running_) {
        return;
    }
    if (auto* fade = dynamic_cast<TransitionFade*>(scene); fade && fade->getInScene() == running_) {
        return;  // fading a scene into itself would exit it
    }
    if (!running_) {
        setRunning(scene);
        return;
    }
    pending_ = scene;
}

// During a transition this is the scene coming in, not the transition that is running.
Scene* Director::getContentScene() const {
    if (auto* fade = dynamic_cast<TransitionFade*>(running_.get())) {
        return fade->getInScene();
    }
    return running_;
}

bool Director::isInTransition() const {
    return dynamic_cast<TransitionFade*>(running_.get()) != nullptr;
}

void Director::setSceneChangedCallback(std::function<void(Scene*)> callback) {
    sceneChanged_ = std::move(callback);
}

void Director::markMoment(const std::string& what, double delay) {
    if (moment_) {
        moment_(what, std::isfinite(delay) && delay > 0 ? delay : 0);
    }
}

void Director::setMomentCallback(std::function<void(const std::string&, double)> callback) {
    moment_ = std::move(callback);
}

// Makes the scene the running one at once. A plain scene goes through the whole change here: the
// old one exits, the new one enters, and the change is counted and reported. A transition is only
// entered; applyPendingScene() does the counting and reporting when it ends.
void Director::setRunning(Scene* scene) {
    // scene is entering now; the old running scene (if any) leaves, held here until it has.
    const RefPtr<Scene> entering(scene);
    RefPtr<Scene> old = running_;
    auto* fade = dynamic_cast<TransitionFade*>(scene);
    // Done while the old scene is still running, so its nodes hear of the cancelled touches before
    // they exit.
    dispatcher_.cancelAllTouches(old);
    if (fade) {
        fade->setOutScene(old);  // the transition takes over the old scene
        running_ = entering;
        scene->onEnter();
        return;
    }
    running_ = entering;
    if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
        // Our hold on the old scene ends first, so textures that only it kept in use can be
        // dropped by the next line.
        old.reset();
        textures_.removeUnused();
    }
    // A scene that is already running must not be entered twice.
    if (!scene->isRunning()) {
        scene->onEnter();
    }
    scene->onEnterTransitionDidFinish();
    ++sceneChanges_;
    if (sceneChanged_) {
        sceneChanged_(scene);
    }
}

// Settles scene changes at a point where no scene code is running. A transition ends when it has
// finished, or early when another scene is waiting; its incoming scene then becomes the running
// one, and only after that is the waiting scene set running. A waiting scene therefore replaces a
// plain scene, not a half-finished fade.
void Director::applyPendingScene() {
    // A transition that has run its course hands over to its scene.
    if (auto* fade = dynamic_cast<TransitionFade*>(running_.get());
        fade && (fade->isFinished() || pending_)) {
        RefPtr<TransitionFade> ending(fade);  // alive through its exit, after the director lets go
        fade->finish();
        Scene* in = fade->getInScene();
        // The incoming scene takes over before the transition exits, so code run by that exit
        // already finds the new scene in place.
        running_ = in;
        fade->onExit();
        fade->cleanup();
        ending.reset();
        textures_.removeUnused();
        in->onEnterTransitionDidFinish();
        ++sceneChanges_;
        if (sceneChanged_) {
            sceneChanged_(in);
        }
    }
    if (pending_) {
        // Taken out before it enters, so a replaceScene() made during its entry is kept for a
        // later pass.
        const RefPtr<Scene> next = std::move(pending_);
        setRunning(next);
    }
}

// ---- the frame ----

void Director::mainLoop(float dt) {
    if (!animating_) {
        return;
    }
    if (!std::isfinite(dt) || dt < 0) {
        dt = 0;
    }
    // The first frame after startAnimation() counts as no time, so the time spent stopped does not
    // reach timers and actions as one large step.
    if (zeroNextDelta_) {
        dt = 0;
        zeroNextDelta_ = false;
    }
    lastDelta_ = dt;
    // Scenes change before held keys are delivered, so keys pressed during a transition reach the
    // scene it led to in this same pass.
    applyPendingScene();
    deliverHeldKeys();

    // A hook removed meanwhile is only marked (id 0), so none is destroyed while it runs.
    runningHooks_ = true;
    // The id is read again at each turn, so a hook removed by an earlier one is skipped in this
    // very frame. Hooks added meanwhile go to addedHooks_, which keeps this vector from growing
    // and moving under a running hook.
    for (std::size_t i = 0; i < preFrameHooks_.size(); ++i) {
        if (preFrameHooks_[i].id != 0) {
            preFrameHooks_[i].hook(dt);
        }
    }
    runningHooks_ = false;
    std::erase_if(preFrameHooks_, [](const PreFrameHook& h) { return h.id == 0; });
    // Hooks added during the loop run from the next frame on; one removed before its first turn
    // has id 0 and is left out.
    for (PreFrameHook& h : addedHooks_) {
        if (h.id != 0) {
            preFrameHooks_.push_back(std::move(h));
        }
    }
    addedHooks_.clear();
    // The queue is swapped out under the lock and run without it, so a task may call
    // runOnMainThread() without a deadlock. What it adds waits for the next frame.
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(tasksMutex_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) {
        task();
    }

    scheduler_.updateTimers(dt);
    actions_.update(dt);
    scheduler_.updateHooks(dt);
    // A transition that finished during these updates is handed over now, so this frame already
    // draws the new scene by itself.
    if (auto* fade = dynamic_cast<TransitionFade*>(running_.get()); fade && fade->isFinished()) {
        applyPendingScene();
    }

    draw();
    totalTime_ += dt;
    ++totalFrames_;
    drainAutoreleasePool();
}

// Chooses where the frame goes. Without rasterising, the scene is still visited, so its nodes ask
// for their pictures and text, but no frame counts as shown. With frames shown only when changed,
// the scene is drawn into a record, and show() decides whether all, part or nothing of it reaches
// the real renderer.
void Director::draw() {
    if (!renderer_) {
        return;
    }
    DiscardingRenderer discarding(*renderer_);
    if (!rasterised_) {
        drawInto(discarding);
        return;
    }
    if (!onlyChanged_) {
        drawInto(*renderer_);
        ++framesShown_;
        return;
    }
    if (!changed_) {
        changed_ = std::make_unique<ChangedFrames>(*renderer_);
    }
    drawInto(changed_->record(Rect{0, 0, designSize_.width, designSize_.height}));
    // The exchange clears the flag as it is read, so a whole frame is forced once per request.
    const ChangedFrames::Shown shown = changed_->show(std::exchange(showNext_, false), inPart_);
    if (shown != ChangedFrames::Shown::Nothing) {
        ++framesShown_;
    }
    if (shown == ChangedFrames::Shown::Part) {
        ++framesShownInPart_;
    }
}

void Director::drawInto(Renderer& target) {
    target.beginFrame(Color4B{0, 0, 0, 255});
    if (running_) {
        const DrawState root{AffineTransform::identity(), Color3B::white(), 255};
        running_->visit(target, root, false);
    }
    target.endFrame();
}

void Director::stopAnimation() {
    if (!animating_) {
        return;
    }
    // Fingers on the screen are lost with the app going away, as the system cancels them.
    if (running_ && !isInTransition()) {
        const RefPtr<Scene> scene = running_;  // a touch handler may replace it
        dispatcher_.cancelAllTouches(scene);
    }
    animating_ = false;
}

// Calling this while already animating leaves the time step alone; only a real restart zeroes it.
void Director::startAnimation() {
    if (!animating_) {
        zeroNextDelta_ = true;
    }
    animating_ = true;
}

// Ids handed out here identify the hook for removal; 0 means there is none, and the same value
// marks a removed hook.
int Director::addPreFrameHook(std::function<void(float)> hook) {
    if (!hook) {
        return 0;
    }
    const int id = nextHookId_++;
    (runningHooks_ ? addedHooks_ : preFrameHooks_).push_back({id, std::move(hook)});
    return id;
}

// The hook is first marked in both lists, as it may still be waiting in addedHooks_. It is erased
// at once only when no hooks are running; otherwise mainLoop() erases it after the loop.
void Director::removePreFrameHook(int id) {
    if (id == 0) {
        return;
    }
    for (std::vector<PreFrameHook>* list : {&preFrameHooks_, &addedHooks_}) {
        for (PreFrameHook& h : *list) {
            if (h.id == id) {
                h.id = 0;
            }
        }
    }
    if (!runningHooks_) {
        std::erase_if(preFrameHooks_, [](const PreFrameHook& h) { return h.id == 0; });
    }
}

// The lock lets other threads hand over work; the task itself runs inside mainLoop(), after the
// pre-frame hooks.
void Director::runOnMainThread(std::function<void()> task) {
    if (!task) {
        return;
    }
    std::lock_guard<std::mutex> lock(tasksMutex_);
    tasks_.push_back(std::move(task));
}

// ---- input ----

void Director::handleTouch(TouchPhase phase, int id, float x, float y, InputTime time) {
    handleTouches(phase, {{id, {x, y}, time}});
}

// Touches are ignored during transitions and while stopped. One coordinate that is not finite
// drops the whole batch, so the dispatcher never gets part of it.
void Director::handleTouches(TouchPhase phase, const std::vector<TouchInput>& touches) {
    if (!running_ || isInTransition() || !animating_) {
        return;
    }
    for (const TouchInput& t : touches) {
        if (!std::isfinite(t.location.x) || !std::isfinite(t.location.y)) {
            return;
        }
    }
    const RefPtr<Scene> scene = running_;  // a touch handler may replace it
    dispatcher_.dispatchTouches(phase, touches, scene);
}

void Director::handleWheel(float x, float y, float lines) {
    if (!running_ || isInTransition() || !animating_ || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(lines)) {
        return;
    }
    const RefPtr<Scene> scene = running_;
    dispatcher_.dispatchWheel({x, y}, lines, scene);
}

KeyTouches::Dispatch Director::keyTouchDispatch() {
    return
        [this](TouchPhase phase, const std::vector<TouchInput>& touches) { handleTouches(phase, touches); };
}

// Offers a key to its takers in order: the text target, then the keys that act as touches, then
// the scene. While a text target is set, nothing goes further, not even keys it has no use for or
// releases. Repeats count only for text.
void Director::handleKeyEvent(const std::string& name, bool pressed, bool repeat, InputTime time) {
    if (textTarget_) {
        // Held down, an editing key repeats as it does in any text field.
        static constexpr std::pair<std::string_view, Key> kEditingKeys[] = {
            {"Backspace", Key::Backspace}, {"Delete", Key::Delete}, {"Return", Key::Return},
            {"Keypad Enter", Key::Return}, {"Escape", Key::Escape}, {"Left", Key::Left},
            {"Right", Key::Right},         {"Home", Key::Home},     {"End", Key::End},
        };
        for (const auto& [editing, key] : kEditingKeys) {
            if (pressed && sameKeyName(name, editing)) {
                handleKey(key);
            }
        }
        return;
    }
    if (repeat) {
        return;
    }
    if (keyTouches_.handle(name, pressed, keyTouchDispatch(), time)) {
        return;
    }
    if (!running_ || !animating_) {
        return;
    }
    if (isInTransition()) {
        // Kept for the screen that is coming, in order, up to a bound on the presses; a press past
        // it is dropped with its release, never half of it.
        const auto presses =
            std::count_if(heldKeys_.begin(), heldKeys_.end(), [](const HeldKey& k) { return k.pressed; });
        const auto droppedPress = std::find(droppedKeys_.begin(), droppedKeys_.end(), name);
        // If the bound were 2, then with A and B pressed and held, a press of C would be noted in
        // droppedKeys_ and its release would only clear that note, while the release of A would
        // still be kept.
        if (pressed && static_cast<std::size_t>(presses) >= kMostHeldKeys) {
            if (droppedPress == droppedKeys_.end() && droppedKeys_.size() < kMostHeldKeys) {
                droppedKeys_.push_back(name);
            }
        } else if (!pressed && droppedPress != droppedKeys_.end()) {
            droppedKeys_.erase(droppedPress);
        } else if (heldKeys_.size() < 2 * kMostHeldKeys) {
            heldKeys_.push_back({name, pressed});
        }
        return;
    }
    const RefPtr<Scene> scene = running_;  // a key handler may replace it
    // Set only while the key is being dispatched, so handlers can find the time of the event they
    // are answering.
    keyEventTime_ = time;
    dispatcher_.dispatchKey(name, pressed, scene);
    keyEventTime_.reset();
}

void Director::deliverHeldKeys() {
    if (heldKeys_.empty() || !running_ || isInTransition()) {
        return;
    }
    // Swapped out first, so a handler that causes new keys to be held adds to a fresh list, not
    // the one being walked.
    std::vector<HeldKey> keys;
    keys.swap(heldKeys_);
    droppedKeys_.clear();
    for (const HeldKey& key : keys) {
        if (!running_ || isInTransition()) {
            break;  // a key changed the screen again: the rest was meant for this one
        }
        const RefPtr<Scene> scene = running_;
        dispatcher_.dispatchKey(key.name, key.pressed, scene);
    }
}

void Director::handleTextInput(const std::string& utf8) {
    if (textTarget_) {
        textTarget_->insertText(utf8);
    }
}

void Director::handleKey(Key key) {
    if (textTarget_) {
        textTarget_->keyPressed(key);
    }
}

// The new target is in place before the old one is told, so the old one no longer finds itself
// set. The state callback hears only of a change between no target and some target, not of a move
// from one to another.
void Director::setTextInputTarget(TextInputTarget* target) {
    if (target == textTarget_) {
        return;
    }
    TextInputTarget* old = textTarget_;
    textTarget_ = target;
    if (old) {
        old->textInputDetached();
    }
    if (textInputState_ && (old == nullptr) != (target == nullptr)) {
        textInputState_(target != nullptr);
    }
}

void Director::setTextInputStateCallback(std::function<void(bool active)> callback) {
    textInputState_ = std::move(callback);
}

// ---- housekeeping ----

void Director::drainAutoreleasePool() {
    AutoreleasePool::instance().drain();
}

// Returns the director to a state without a scene, for a new start. The scene exits while the
// scheduler, actions and dispatcher still hold their entries, as its exit and cleanup may use
// them; textures go after the scene and both pool drains, when less still refers to them. The
// renderer, path resolver and design size stay set.
void Director::reset() {
    setTextInputTarget(nullptr);
    pending_.reset();
    dispatcher_.cancelAllTouches(running_);
    if (const RefPtr<Scene> scene = std::move(running_)) {
        scene->onExit();
        scene->cleanup();
    }
    drainAutoreleasePool();
    scheduler_.clear();
    actions_.clear();
    dispatcher_.removeAllEventListeners();
    keyTouches_.forgetHeld();
    heldKeys_.clear();
    droppedKeys_.clear();
    if (runningHooks_) {
        for (PreFrameHook& h : preFrameHooks_) {
            h.id = 0;  // a running hook must outlive its call
        }
    } else {
        preFrameHooks_.clear();
    }
    addedHooks_.clear();
    {
        std::lock_guard<std::mutex> lock(tasksMutex_);
        tasks_.clear();
    }
    drainAutoreleasePool();
    textures_.clear();
    sceneChanged_ = nullptr;
    moment_ = nullptr;
    inputClock_ = nullptr;
    inputTimedFinely_ = false;
    sceneChanges_ = 0;
    rasterised_ = true;
    setFramesShownOnlyWhenChanged(false);
    inPart_ = true;
    animating_ = true;
    zeroNextDelta_ = false;
    totalTime_ = 0;
    totalFrames_ = 0;
    lastDelta_ = 0;
}

}  // namespace engine
