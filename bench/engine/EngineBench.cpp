#include <benchmark/benchmark.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/NullRenderer.h"

using namespace engine;

namespace {

// Takes the quads and does nothing with them: what is left is the engine's own cost.
class QuadSink : public NullRenderer {
  public:
    TexturePtr loadTexture(const std::string&) override { return sizedTexture(64, 64); }
    TexturePtr renderText(const std::string& text, const TextStyle& style) override {
        return sizedTexture(static_cast<int>(text.size()) * 12, static_cast<int>(style.fontSize));
    }
    void beginFrame(Color4B) override { quads = 0; }
    void drawQuad(const Texture*, const QuadVertex (&corners)[4]) override {
        quads += 1;
        benchmark::DoNotOptimize(corners[0].position.x);
    }
    long quads = 0;
};

Scene* freshScene(Renderer* renderer) {
    Director& d = Director::instance();
    d.reset();
    d.setRenderer(renderer);
    d.setPathResolver([](const std::string& name) { return name; });
    Scene* scene = Scene::create();
    d.runWithScene(scene);
    return scene;
}

// 10,000 nodes, each with a looping move-and-fade, without drawing.
void BM_UpdateTenThousandNodesWithActions(benchmark::State& state) {
    Scene* scene = freshScene(nullptr);
    for (int i = 0; i < 10000; ++i) {
        Node* n = Node::create();
        n->setPosition(static_cast<float>(i % 640), static_cast<float>(i % 1136));
        scene->addChild(n);
        n->runAction(RepeatForever::create(
            Sequence::create({Spawn::create({MoveBy::create(0.5f, {10, 0}), FadeTo::create(0.5f, 100)}),
                              Spawn::create({MoveBy::create(0.5f, {-10, 0}), FadeTo::create(0.5f, 255)})})));
    }
    Director& d = Director::instance();
    d.mainLoop(1.0f / 60);
    for (auto _ : state) {
        d.mainLoop(1.0f / 60);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    d.reset();
}
BENCHMARK(BM_UpdateTenThousandNodesWithActions)->Unit(benchmark::kMicrosecond);

// A busy play screen: 600 sprites (some moving), 40 labels, 12 progress bars, drawn every frame.
void BM_FrameOfAPlayScreen(benchmark::State& state) {
    QuadSink renderer;
    Scene* scene = freshScene(&renderer);
    Node* core = Sprite::create();
    scene->addChild(core);
    for (int i = 0; i < 600; ++i) {
        Sprite* s = Sprite::create("game/1.png");
        s->setPosition(static_cast<float>(74 + 123 * (i % 5)), static_cast<float>(i % 1136));
        core->addChild(s, i % 7);
        if (i % 3 == 0) {
            s->runAction(RepeatForever::create(MoveBy::create(1, {0, -100})));
        }
    }
    std::vector<Label*> labels;
    for (int i = 0; i < 40; ++i) {
        Label* l = Label::createWithTTF("1000000", "font.ttf", 26);
        l->setPosition(320, static_cast<float>(20 * i));
        scene->addChild(l, 10);
        labels.push_back(l);
    }
    for (int i = 0; i < 12; ++i) {
        ProgressTimer* bar = ProgressTimer::create(Sprite::create("game/time02.png"));
        bar->setMidpoint({0, 0});
        bar->setBarChangeRate({1, 0});
        bar->setPercentage(50);
        bar->setPosition(100, static_cast<float>(40 * i));
        scene->addChild(bar, 5);
    }
    Director& d = Director::instance();
    d.mainLoop(1.0f / 60);
    long frame = 0;
    for (auto _ : state) {
        labels[0]->setString(std::to_string(frame++ % 10));  // the score changes every frame
        d.mainLoop(1.0f / 60);
    }
    state.counters["quads"] = static_cast<double>(renderer.quads);
    d.reset();
    d.setRenderer(nullptr);
}
BENCHMARK(BM_FrameOfAPlayScreen)->Unit(benchmark::kMicrosecond);

// A layer that takes every finger, as the play screen's all-at-once listener does.
class TouchSink : public Layer {
  public:
    static TouchSink* create() { return makeAutoreleased<TouchSink>(); }
    void onTouchesBegan(const std::vector<Touch*>& ts, Event*) override { touches += ts.size(); }
    void onTouchesEnded(const std::vector<Touch*>& ts, Event*) override { touches += ts.size(); }
    size_t touches = 0;
};

// One finger down and up over a field of 100,000 notes, with the screen's listener and a panel's
// swallowing one above it. Argument 1: a note leaves the field before each touch, as notes do
// during a dense play, so the order is worked out again every time.
void BM_TouchDispatchOverAHundredThousandNodes(benchmark::State& state) {
    const bool graphChanges = state.range(0) != 0;
    Scene* scene = freshScene(nullptr);
    TouchSink* screen = TouchSink::create();
    scene->addChild(screen);
    screen->listenTouchesAllAtOnce();
    Node* field = Node::create();
    screen->addChild(field, 1);
    std::vector<Node*> notes;
    for (int i = 0; i < 100000; ++i) {
        Node* n = Node::create();
        n->setPosition(static_cast<float>(74 + 123 * (i % 5)), static_cast<float>(i % 1136));
        field->addChild(n, 6);
        notes.push_back(n);
    }
    TouchSink* panel = TouchSink::create();
    screen->addChild(panel, 5);
    panel->listenTouchesOneByOne(false);
    Director& d = Director::instance();
    d.mainLoop(1.0f / 60);
    size_t next = 0;
    int id = 0;
    for (auto _ : state) {
        if (graphChanges && next < notes.size()) {
            notes[next++]->removeFromParentAndCleanup(true);
        }
        d.handleTouch(TouchPhase::Began, id, 320, 241);
        d.handleTouch(TouchPhase::Ended, id, 320, 241);
        id = (id + 1) % 10;
    }
    benchmark::DoNotOptimize(screen->touches);
    state.SetItemsProcessed(state.iterations() * 2);
    d.reset();
}
BENCHMARK(BM_TouchDispatchOverAHundredThousandNodes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
