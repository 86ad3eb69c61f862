/*
 * Checks the scene tree by what can be seen from outside: the quads the renderer recorded,
 * converted coordinates, reference counts and the calls TracingNode logs. Tests build a small tree
 * under the running scene and compare the outcome with values worked out by hand. Drawing has to
 * wait for frames(), while enter, exit and coordinate queries answer at once. A frame also drains
 * the autorelease pool, which decides when unowned nodes die. Logs are locals of the tests, so
 * traced nodes have to be gone before their log is.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"

using namespace engine;
using enginetest::EngineTest;

// Suites named after what they test, on the shared running-scene fixture.
class NodeTree : public EngineTest {};

namespace {

// Compares within a thousandth, since rotated and scaled floats need not come out exact.
void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
}

// Records the order of life-cycle calls.
class TracingNode : public Node {
  public:
    // The node returned belongs to the autorelease pool alone: unless a parent or retain() takes
    // hold of it, the next drain deletes it. The log is not owned and has to outlive the node.
    static TracingNode* create(std::string name, std::vector<std::string>* log) {
        auto* n = makeAutoreleased<TracingNode>();
        n->name = std::move(name);
        n->log = log;
        return n;
    }
    void onEnter() override {
        // Logged before the base call, because the base passes the call on to the children; this
        // is what puts a parent's entry ahead of its child's.
        log->push_back(name + ".enter");
        Node::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        log->push_back(name + ".entered");
        Node::onEnterTransitionDidFinish();
    }
    void onExit() override {
        log->push_back(name + ".exit");
        Node::onExit();
    }
    ~TracingNode() override {
        // The log is null until create() has set it.
        if (log) {
            log->push_back(name + ".deleted");
        }
    }
    std::string name;
    std::vector<std::string>* log = nullptr;
};

}  // namespace

TEST_F(NodeTree, ChildrenDrawByZOrderThenArrival) {
    struct Case {
        const char* name;
        int z;
    };
    Node* parentSprite = Sprite::create("parent.png");
    scene->addChild(parentSprite);
    Node* first = nullptr;
    for (const Case c : {Case{"a.png", 2}, {"b.png", -1}, {"c.png", 2}, {"d.png", 0}, {"e.png", -1}}) {
        Node* s = Sprite::create(c.name);
        parentSprite->addChild(s, c.z);
        // Keeps "a.png", the first one added, for the reordering below.
        first = first ? first : s;
    }
    frames(1);
    // Negative z before the parent itself, the rest after; equal z in order of arrival.
    EXPECT_EQ(renderer.drawnNames(),
              (std::vector<std::string>{"b.png", "e.png", "parent.png", "d.png", "a.png", "c.png"}));

    // A new z-order renews the arrival: "a" now comes after "c".
    first->setLocalZOrder(2);
    // The value was 2 already, so this also shows that setting an unchanged z-order still has an
    // effect.
    frames(1);
    EXPECT_EQ(renderer.drawnNames(),
              (std::vector<std::string>{"b.png", "e.png", "parent.png", "d.png", "c.png", "a.png"}));
}

TEST_F(NodeTree, HiddenNodeHidesItsSubtreeAndTransparentQuadsAreSkipped) {
    Sprite* a = Sprite::create("a.png");
    a->addChild(Sprite::create("child.png"));
    Sprite* b = Sprite::create("b.png");
    b->setOpacity(0);  // not cascading: its child still shows
    b->addChild(Sprite::create("visible-child.png"));
    scene->addChild(a);
    scene->addChild(b);
    a->setVisible(false);
    frames(1);
    EXPECT_EQ(renderer.drawnNames(), (std::vector<std::string>{"visible-child.png"}));
}

TEST_F(NodeTree, TransformsPlaceTheAnchorPointAtThePosition) {
    // The size matters below: a centred anchor on 100 x 50 is the point (50, 25).
    renderer.addPicture("box.png", 100, 50);
    Node* parent = Node::create();
    parent->setPosition(200, 300);
    parent->setScale(2);
    scene->addChild(parent);
    Sprite* box = Sprite::create("box.png");  // anchored at its centre
    box->setPosition(10, 20);
    parent->addChild(box);

    // The box's centre (50, 25) lands at parent (10, 20), world (220, 340).
    expectNear(box->convertToWorldSpace({50, 25}), {220, 340});
    // The corner lies (50, 25) left of and below the centre, and the parent's scale of 2 doubles
    // that to (100, 50).
    expectNear(box->convertToWorldSpace({0, 0}), {220 - 100, 340 - 50});
    expectNear(box->convertToNodeSpace({220, 340}), {50, 25});
    // The box is in the parent's coordinates, so the parent's scale is left out: 10 - 50 = -40 and
    // 20 - 25 = -5, with the width still 100.
    const Rect bb = box->getBoundingBox();
    EXPECT_NEAR(bb.minX(), -40, 1e-3);
    EXPECT_NEAR(bb.minY(), -5, 1e-3);
    EXPECT_NEAR(bb.size.width, 100, 1e-3);

    // Rotation is clockwise: 90 degrees takes the right edge's middle (100, 25) below the centre.
    box->setRotation(90);
    // The point is 50 right of the anchor; turned clockwise it is 50 below, and the parent doubles
    // that to 100.
    expectNear(box->convertToWorldSpace({100, 25}), {220, 340 - 100});
    box->setRotation(0);
    box->setScaleX(-1);  // mirrored about the anchor
    expectNear(box->convertToWorldSpace({100, 25}), {220 - 100, 340});

    // Drawn corners follow the same transform.
    box->setScaleX(1);
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 1u);
    // Corner 0 is the lower left and corner 2 the upper right: (220, 340) less and plus (100, 50).
    expectNear(renderer.quads[0].corners[0].position, {120, 290});
    expectNear(renderer.quads[0].corners[2].position, {320, 390});
}

TEST_F(NodeTree, LayersIgnoreTheAnchorPointForPosition) {
    Layer* panel = Layer::create();
    EXPECT_EQ(panel->getContentSize(), (Size{640, 1136}));
    panel->setPosition(0, -50);
    scene->addChild(panel);
    // Were the centre placed at the position instead, the origin would land at (-320, -618).
    expectNear(panel->convertToWorldSpace({0, 0}), {0, -50});
    // Scale works about the centre.
    panel->setScale(0.5f);
    // The centre stays put at half size, while the origin would move in to (160, 234).
    expectNear(panel->convertToWorldSpace({320, 568}), {320, 568 - 50});
}

// A node's own flag decides whether its displayed values pass on to its children, so a break
// anywhere shields what is below. In the third case root dims mid, but mid passes nothing on and
// the leaf stays at 255.
TEST_F(NodeTree, OpacityAndColourCascadeOnlyThroughCascadingParents) {
    struct Case {
        bool rootCascades, midCascades;
        uint8_t expectedLeafOpacity;
        Color3B expectedLeafColor;
    };
    // root opacity 128 colour (255, 0, 128); mid 204 (128, 255, 255); leaf 255 white.
    // 204 * 128 / 255 = 102.4 -> 102; 128 * 128 / 255 = 64.25 -> 64.
    for (const Case c : {Case{false, false, 255, {255, 255, 255}},
                         {false, true, 204, {128, 255, 255}},
                         {true, false, 255, {255, 255, 255}},
                         {true, true, 102, {128, 0, 128}}}) {
        SCOPED_TRACE(::testing::Message() << c.rootCascades << c.midCascades);
        Sprite* root = Sprite::create("root.png");
        Sprite* mid = Sprite::create("mid.png");
        Sprite* leaf = Sprite::create("leaf.png");
        root->addChild(mid);
        mid->addChild(leaf);
        scene->addChild(root);
        root->setOpacity(128);
        root->setColor({255, 0, 128});
        mid->setOpacity(204);
        mid->setColor({128, 255, 255});
        // The flags are set last, on a finished tree, so switching one on has to refresh
        // descendants that are already attached.
        root->setCascadeOpacityEnabled(c.rootCascades);
        root->setCascadeColorEnabled(c.rootCascades);
        mid->setCascadeOpacityEnabled(c.midCascades);
        mid->setCascadeColorEnabled(c.midCascades);
        EXPECT_EQ(leaf->getDisplayedOpacity(), c.expectedLeafOpacity);
        EXPECT_EQ(leaf->getDisplayedColor(), c.expectedLeafColor);
        frames(1);
        ASSERT_EQ(renderer.quads.size(), 3u);
        // Parents draw before their children, so the leaf is the third quad. Its vertices have to
        // carry the same values the getters report.
        EXPECT_EQ(renderer.quads[2].corners[0].color.a, c.expectedLeafOpacity);
        EXPECT_EQ(renderer.quads[2].corners[0].color.r, c.expectedLeafColor.r);
        EXPECT_EQ(renderer.quads[2].corners[0].color.g, c.expectedLeafColor.g);
        // Without this the next case would draw six quads instead of three.
        scene->removeAllChildren();
    }
}

TEST_F(NodeTree, PlainSpriteDrawsItsRectangleAndMissingPictureGivesNoSprite) {
    // The result is null, not an empty sprite, so callers have to check it before use.
    EXPECT_EQ(Sprite::create("missing.png"), nullptr);
    EXPECT_EQ(Sprite::create("notes.txt"), nullptr);

    // 1.4 times the height, centred at 568, reaches 795.2 up and down, well past both edges of the
    // screen.
    Sprite* dimmer = Sprite::createPlain(Rect{0, 0, 640, 1136 * 1.4f}, Color3B::black());
    dimmer->setOpacity(204);
    dimmer->setPosition(320, 568);
    scene->addChild(dimmer);
    Sprite* holder = Sprite::create();  // only a container: draws nothing
    holder->setContentSize({640, 1136});
    scene->addChild(holder);
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(renderer.quads[0].texture, "");
    EXPECT_EQ(renderer.quads[0].corners[0].color, (Color4B{0, 0, 0, 204}));
    expectNear(renderer.quads[0].corners[0].position, {0, 568 - 1136 * 0.7f});
    expectNear(renderer.quads[0].corners[2].position, {640, 568 + 1136 * 0.7f});
}

TEST_F(NodeTree, TexturesAreCachedByFullPath) {
    ASSERT_NE(Sprite::create("res/a.png"), nullptr);
    ASSERT_NE(Sprite::create("res/a.png"), nullptr);
    ASSERT_NE(Sprite::create("res/b.png"), nullptr);
    // Three sprites but two distinct paths, so the second "res/a.png" came from the cache.
    EXPECT_EQ(renderer.loads, 2);
    EXPECT_EQ(Director::instance().getTextureCache().size(), 2u);
    // A failure is not remembered: the next attempt asks the renderer again.
    EXPECT_EQ(Sprite::create("missing.png"), nullptr);
    EXPECT_EQ(Sprite::create("missing.png"), nullptr);
    // Two successes and two failed attempts, each of which reached the renderer.
    EXPECT_EQ(renderer.loads, 4);
}

TEST_F(NodeTree, ReferencesFollowTheTreeAndThePool) {
    std::vector<std::string> log;
    Node* kept = TracingNode::create("kept", &log);
    // Nothing takes this node, so the pool's reference is its last and the drain deletes it.
    TracingNode::create("dropped", &log);
    scene->addChild(kept);
    EXPECT_EQ(kept->referenceCount(), 2);  // the pool's and the parent's
    frames(1);                             // the pool drains at the end of the frame
    EXPECT_EQ(kept->referenceCount(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"kept.enter", "kept.entered", "dropped.deleted"}));
    log.clear();
    // The parent's reference is the only one left by now, so the node is deleted inside this call
    // and the pointer is dead afterwards.
    kept->removeFromParent();
    EXPECT_EQ(log, (std::vector<std::string>{"kept.exit", "kept.deleted"}));
}

TEST_F(NodeTree, EnterAndExitReachTheWholeSubtree) {
    std::vector<std::string> log;
    Node* parent = TracingNode::create("parent", &log);
    parent->addChild(TracingNode::create("child", &log));
    EXPECT_TRUE(log.empty());  // nothing is running outside the scene
    scene->addChild(parent);
    // The whole subtree enters before any node in it is told that the transition has finished.
    EXPECT_EQ(log,
              (std::vector<std::string>{"parent.enter", "child.enter", "parent.entered", "child.entered"}));
    EXPECT_TRUE(parent->getChildren()[0]->isRunning());
    log.clear();
    // Keeps the parent usable after its removal, so that its child can still be asked whether it
    // runs.
    parent->retain();
    parent->removeFromParentAndCleanup(true);
    EXPECT_EQ(log, (std::vector<std::string>{"parent.exit", "child.exit"}));
    EXPECT_FALSE(parent->getChildren()[0]->isRunning());
    // Gives back only the retain() above. No frame has run, so the pool still holds both nodes,
    // and it is the drain that deletes them.
    parent->release();
    Director::instance().drainAutoreleasePool();  // before the log goes
}

TEST_F(NodeTree, TreeRefusesCyclesDuplicatesAndNull) {
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a);
    a->addChild(b);
    b->addChild(a);      // a is b's ancestor
    b->addChild(b);      // itself
    scene->addChild(b);  // already has a parent
    scene->addChild(nullptr);
    // Each refused call left the tree as it was: b was not moved from a to the scene, and null was
    // not counted.
    EXPECT_EQ(a->getParent(), scene);
    EXPECT_EQ(b->getParent(), a);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(b->getScene(), scene);
}

TEST_F(NodeTree, TagsAndNamesFindChildren) {
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a, 0, 7);
    scene->addChild(b, 0, std::string("back"));
    EXPECT_EQ(scene->getChildByTag(7), a);
    EXPECT_EQ(scene->getChildByName("back"), b);
    EXPECT_EQ(scene->getChildByTag(8), nullptr);
    scene->removeChildByTag(7);
    EXPECT_EQ(scene->getChildByTag(7), nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

// The parent moves twice while the child is hidden and not drawn, so a position cached from the
// first frame would be out of date. Expected is the last place: 200 - 5 = 195 across and 0 - 10 =
// -10 up.
TEST_F(NodeTree, NodeShownAgainIsDrawnWhereItsParentHasMovedMeanwhile) {
    Node* parent = Node::create();
    scene->addChild(parent);
    Sprite* child = Sprite::create("child.png");  // 10 x 20, centred on the parent's origin
    parent->addChild(child);
    frames(1);
    child->setVisible(false);
    parent->setPosition(100, 0);
    frames(1);
    parent->setPosition(200, 0);
    frames(1);
    child->setVisible(true);
    frames(1);
    // The first frame drew the child as well, yet one quad is counted: the record holds the latest
    // frame only.
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(renderer.quads[0].corners[0].position, (Vec2{195, -10}));
}

// A child added during this walk could be told twice, once by addChild() because its parent counts
// as entered, and again when the walk reaches it. The log has to show a single "late.entered".
TEST_F(NodeTree, ChildAddedWhileItsParentFinishesEnteringIsToldOnce) {
    std::vector<std::string> log;
    struct Opener : Node {
        std::vector<std::string>* log = nullptr;
        void onEnterTransitionDidFinish() override {
            // A parent already counts as entered while it tells its children.
            if (getParent()->getChildrenCount() == 1) {
                getParent()->addChild(TracingNode::create("late", log));
            }
            Node::onEnterTransitionDidFinish();
        }
    };
    // The fade holds back the finishing call, so the opener can be added before it and then be
    // told as part of the scene's own walk.
    Director::instance().replaceScene(TransitionFade::create(0.1f, Scene::create()));
    frames(1);
    auto* opener = makeAutoreleased<Opener>();
    opener->log = &log;
    Director::instance().getContentScene()->addChild(opener);
    // Ten frames are about 0.167 s, enough to finish a fade of 0.1 s.
    frames(10);
    EXPECT_EQ(log, (std::vector<std::string>{"late.enter", "late.entered"}));
    // The late node is still in the running scene and writes to the log when deleted, so the scene
    // has to go before the log does.
    Director::instance().reset();
}

TEST_F(NodeTree, NodeAtANonFinitePlaceDrawsNothing) {
    Sprite* lost = Sprite::create("note.png");
    lost->setPosition(std::numeric_limits<float>::quiet_NaN(), 10);
    Sprite* huge = Sprite::create("note.png");
    huge->setScale(std::numeric_limits<float>::infinity());
    scene->addChild(lost);
    scene->addChild(huge);
    // An ordinary sprite added last shows that the two before it do not stop the rest of the
    // frame.
    scene->addChild(Sprite::create("fine.png"));
    frames(1);
    EXPECT_EQ(renderer.drawnNames(), (std::vector<std::string>{"fine.png"}));
}
