#pragma once

#include <vector>

#include "engine/Node.h"
#include "engine/Touch.h"

namespace engine {

// The root of what is on screen; as large as the window, placed at its bottom-left corner.
class Scene : public Node {
  public:
    ENGINE_CREATE_FUNC(Scene)
    bool init() override;
};

// A full-window node that screens and panels derive from, with the touch callbacks a screen
// overrides. listenTouches...() registers a listener bound to them, placed by the scene graph.
class Layer : public Node {
  public:
    ENGINE_CREATE_FUNC(Layer)
    bool init() override;

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);

    EventListenerTouchOneByOne* listenTouchesOneByOne(bool swallow);
    EventListenerTouchAllAtOnce* listenTouchesAllAtOnce();
};

// A layer filled with one colour.
class LayerColor : public Layer {
  public:
    static LayerColor* create(Color4B color);
    static LayerColor* create(Color4B color, float width, float height);
    using Layer::init;
    bool init(Color4B color, float width, float height);
    void draw(Renderer& renderer, const DrawState& state) override;
};

// Replaces one scene with another through a colour (black unless given): the old scene fades
// out over the first half, the new one in over the second. The new scene enters when the
// transition starts (hidden until halfway, its actions and timers already running) and is told
// onEnterTransitionDidFinish at the end; the old one is told onExitTransitionDidStart at the
// start and exits at the end.
class TransitionFade : public Scene {
  public:
    static TransitionFade* create(float duration, Scene* scene, Color3B color = Color3B::black());
    using Scene::init;
    bool init(float duration, Scene* scene, Color3B color);

    Scene* getInScene() const { return inScene_.get(); }
    Scene* getOutScene() const { return outScene_.get(); }
    float getDuration() const { return duration_; }
    float getProgress() const;
    bool isFinished() const { return finished_; }

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(Renderer& renderer, const DrawState& parent, bool parentMoved) override;

  private:
    friend class Director;
    void setOutScene(Scene* scene);
    // Ends the transition at once (the director does this when another scene change comes).
    void finish();

    RefPtr<Scene> inScene_;
    RefPtr<Scene> outScene_;
    float duration_ = 0;
    double elapsed_ = 0;
    Color3B color_;
    bool finished_ = false;
    bool handedOver_ = false;
};

}  // namespace engine
