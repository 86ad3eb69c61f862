/*
 * Builds full-window scenes and layers, gives layers their default touch handling, draws
 * flat-coloured quads and fades from one scene to another. A TransitionFade is itself a scene that
 * holds the outgoing and incoming ones: onEnter starts the incoming scene, update adds up time
 * until finished_ is set, and visit draws one of the two under a coloured cover. The outgoing
 * scene has to be set before onEnter. finish then retires it, and handedOver_ tells onExit whether
 * the incoming scene lives on or has to leave too.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"

namespace engine {

namespace {

void fillWindow(Node* node) {
    node->setIgnoreAnchorPointForPosition(true);
    node->setAnchorPoint({0.5f, 0.5f});
    node->setContentSize(Director::instance().getWinSize());
}

}  // namespace

bool Scene::init() {
    fillWindow(this);
    return true;
}

// ---- Layer ----

bool Layer::init() {
    fillWindow(this);
    return true;
}

// Turns every touch down by default; a subclass that wants touches one by one overrides this and
// returns true to claim them.
bool Layer::onTouchBegan(Touch*, Event*) {
    return false;
}
void Layer::onTouchMoved(Touch*, Event*) {}
void Layer::onTouchEnded(Touch*, Event*) {}
void Layer::onTouchCancelled(Touch*, Event*) {}
void Layer::onTouchesBegan(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesMoved(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesEnded(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>&, Event*) {}

EventListenerTouchOneByOne* Layer::listenTouchesOneByOne(bool swallow) {
    return engine::listenTouchesOneByOne(this, swallow);
}

EventListenerTouchAllAtOnce* Layer::listenTouchesAllAtOnce() {
    auto* listener = EventListenerTouchAllAtOnce::create();
    // The lambdas capture a plain this, which keeps nothing alive, so the listener must not be
    // called once the layer is destroyed.
    listener->onTouchesBegan = [this](const std::vector<Touch*>& t, Event* e) { onTouchesBegan(t, e); };
    listener->onTouchesMoved = [this](const std::vector<Touch*>& t, Event* e) { onTouchesMoved(t, e); };
    listener->onTouchesEnded = [this](const std::vector<Touch*>& t, Event* e) { onTouchesEnded(t, e); };
    listener->onTouchesCancelled = [this](const std::vector<Touch*>& t, Event* e) {
        onTouchesCancelled(t, e);
    };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);
    return listener;
}

// ---- LayerColor ----

LayerColor* LayerColor::create(Color4B color) {
    const Size win = Director::instance().getWinSize();
    return create(color, win.width, win.height);
}

LayerColor* LayerColor::create(Color4B color, float width, float height) {
    return makeAutoreleased<LayerColor>(color, width, height);
}

bool LayerColor::init(Color4B color, float width, float height) {
    // Layer::init sizes the layer to the window, so the wanted size has to be set after it. The
    // colour is split: red, green and blue go to the node colour and alpha to its opacity.
    Layer::init();
    setContentSize({width, height});
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(Renderer& renderer, const DrawState& state) {
    const Color4B c = drawColor(state);
    if (c.a == 0) {
        return;
    }
    QuadVertex quad[4];
    const Size s = getContentSize();
    makeQuad(state.world, Rect{0, 0, s.width, s.height}, 0, 0, 1, 1, c, quad);
    submitQuad(renderer, nullptr, quad);
}

// ---- TransitionFade ----

TransitionFade* TransitionFade::create(float duration, Scene* scene, Color3B color) {
    // The incoming scene is required, so onEnter and onExit use inScene_ without a null check; the
    // outgoing one may be absent.
    if (!scene) {
        return nullptr;
    }
    return makeAutoreleased<TransitionFade>(duration, scene, color);
}

bool TransitionFade::init(float duration, Scene* scene, Color3B color) {
    Scene::init();
    // A negative, zero, infinite or NaN duration becomes 0, which getProgress reports as already
    // complete.
    duration_ = std::isfinite(duration) && duration > 0 ? duration : 0;
    color_ = color;
    inScene_ = scene;
    return true;
}

void TransitionFade::setOutScene(Scene* scene) {
    outScene_ = scene;
}

float TransitionFade::getProgress() const {
    if (duration_ <= 0) {
        return 1;
    }
    return static_cast<float>(std::clamp(elapsed_ / duration_, 0.0, 1.0));
}

void TransitionFade::onEnter() {
    Scene::onEnter();
    if (outScene_) {
        outScene_->onExitTransitionDidStart();
    }
    if (!inScene_->isRunning()) {
        inScene_->onEnter();
    }
    scheduleUpdate();
    if (duration_ <= 0) {
        finished_ = true;
    }
}

void TransitionFade::update(float dt) {
    elapsed_ += dt;
    if (elapsed_ >= duration_ - 1e-5) {
        finished_ = true;
    }
}

void TransitionFade::finish() {
    finished_ = true;
    handedOver_ = true;
    unscheduleUpdate();
    // The local reference keeps the outgoing scene alive through onExit and cleanup after the
    // member has given it up.
    if (const RefPtr<Scene> out = std::move(outScene_)) {
        if (out->isRunning()) {
            out->onExit();
        }
        out->cleanup();
    }
}

void TransitionFade::onExit() {
    Scene::onExit();
    if (!handedOver_) {
        // Ended before handing over (the director was reset): both scenes leave.
        finish();
        if (inScene_->isRunning()) {
            inScene_->onExit();
        }
        inScene_->cleanup();
    }
}

void TransitionFade::visit(Renderer& renderer, const DrawState& parent, bool parentMoved) {
    const float p = getProgress();
    // The scenes swap at the midpoint, where the cover is fully opaque, so the change is not seen.
    Scene* shown = p < 0.5f ? outScene_ : inScene_;
    if (shown) {
        shown->visit(renderer, parent, parentMoved);
    }
    // Black (or the chosen colour) rises over the first half and falls over the second.
    const float cover = p < 0.5f ? p * 2 : (1 - p) * 2;
    // Adding 0.5 rounds to the nearest step: at progress 0.25 the cover is 0.5 and alpha 128; at
    // 0.5 the sum of 255.5 is clamped to 255.
    const auto alpha = static_cast<uint8_t>(std::clamp(cover * 255.0f + 0.5f, 0.0f, 255.0f));
    if (alpha == 0) {
        return;
    }
    const Size win = Director::instance().getWinSize();
    QuadVertex quad[4];
    makeQuad(AffineTransform::identity(), Rect{0, 0, win.width, win.height}, 0, 0, 1, 1,
             Color4B{color_.r, color_.g, color_.b, alpha}, quad);
    submitQuad(renderer, nullptr, quad);
}

}  // namespace engine
