// Feeds arbitrary touches, typing and frames to a screen full of widgets: nothing may crash,
// leak or read freed memory, whatever order the host reports things in.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/Engine.h"

using namespace engine;

namespace {

// A texture that is nothing but a size, so widgets can lay themselves out without any pixels.
class AnyTexture : public Texture {
  public:
    int pixelWidth() const override { return 40; }
    int pixelHeight() const override { return 40; }
};

// Draws nothing and only counts clips. A path containing "missing" and an empty text both give a
// null texture, so widgets also run without their pictures.
class QuietRenderer : public Renderer {
  public:
    TexturePtr loadTexture(const std::string& path) override {
        return path.find("missing") == std::string::npos ? std::make_shared<AnyTexture>() : nullptr;
    }
    TexturePtr renderText(const std::string& text, const TextStyle&) override {
        return text.empty() ? nullptr : std::make_shared<AnyTexture>();
    }
    void beginFrame(Color4B) override {}
    void drawQuad(const Texture*, const QuadVertex (&)[4]) override {}
    void pushClip(const Rect&) override { ++depth; }
    void popClip() override { --depth; }
    void endFrame() override {}
    // Clips pushed minus clips popped: positive if one was left open, negative if one too many was
    // closed.
    int depth = 0;
};

// Hands out the input one byte at a time. Past the end byte() gives 0, so a step cut short still
// gets all its values: with only the op left, id is 0, x is -60 and y is -100.
class Reader {
  public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Delegate : EditBoxDelegate {
    void editBoxReturn(EditBox* box) override { last = box->getText(); }
    std::string last;
};

// Declared ahead because the two functions need each other: a button built by buildScreen() calls
// replaceWithFreshScreen(), which builds the next screen.
Scene* buildScreen(Delegate* delegate);

// Every screen gets the same delegate, which therefore has to outlive them all. With fade the
// change takes 0.2 s of frames, so further input can arrive in the middle of it.
void replaceWithFreshScreen(Delegate* delegate, bool fade) {
    Scene* next = buildScreen(delegate);
    Director::instance().replaceScene(fade ? static_cast<Scene*>(TransitionFade::create(0.2f, next)) : next);
}

Scene* buildScreen(Delegate* delegate) {
    Scene* scene = Scene::create();
    Layer* screen = Layer::create();
    scene->addChild(screen);
    screen->listenTouchesAllAtOnce();

    // Pressing this removes the menu holding all three buttons while the pressed button's own
    // callback is still running.
    auto* remover = MenuItemImage::create(
        "a.png", "b.png", [](Ref* sender) { static_cast<Node*>(sender)->getParent()->removeFromParent(); });
    remover->setPosition(100, 100);
    auto* changer = MenuItemImage::create("a.png", "missing.png",
                                          [delegate](Ref*) { replaceWithFreshScreen(delegate, true); });
    changer->setPosition(200, 100);
    auto* toggle = MenuItemToggle::createWithCallback(
        [](Ref* sender) { static_cast<Node*>(sender)->runAction(ScaleTo::create(0.1f, 0.9f)); },
        {MenuItemImage::create("off.png", "off.png", nullptr),
         MenuItemImage::create("on.png", "on.png", nullptr)});
    toggle->setPosition(300, 100);
    screen->addChild(Menu::create({remover, changer, toggle}), 5);

    // Twelve rows of 90 make 1080 in a window 400 high, so there is something to scroll and to
    // bounce.
    ListView* list = ListView::create();
    list->setContentSize({640, 400});
    list->setPosition(0, 300);
    list->setBounceEnabled(true);
    for (int i = 0; i < 12; ++i) {
        Layout* row = Layout::create();
        row->setContentSize({640, 90});
        row->setTouchEnabled(i % 3 != 0);
        // Removes the first row from inside a button's callback; in the first row, that is the
        // very row the button sits in.
        auto* art = MenuItemImage::create("art.png", "art.png", [list](Ref*) { list->removeItem(0); });
        art->setPosition(50, 45);
        row->addChild(Menu::create({art}));
        list->pushBackCustomItem(row);
    }
    // Selecting row 2, 6 or 10 removes the list from within its own event. The index is that of
    // the moment, so it shifts as rows are removed. With nothing selected an index of -1 would not
    // match, as -1 % 4 is -1.
    list->addEventListener([list](Ref*, ListView::EventType type) {
        if (type == ListView::EventType::Selected && list->getCurSelectedIndex() % 4 == 2)
            list->removeFromParent();
    });
    screen->addChild(list, 2);

    EditBox* box = EditBox::create({420, 80}, "res/80.png");
    box->setPosition(320, 900);
    box->setFont("font.ttf", 26);
    box->setMaxLength(12);
    box->setDelegate(delegate);
    screen->addChild(box, 3);
    return scene;
}

}  // namespace

// Runs one input against a fresh screen, four bytes a step: op, id, x and y. The last decimal
// digit of op picks the action and its higher bits pick a variant. Bytes 3, 7, 40, 100 end touch 1
// at (60, 400).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static QuietRenderer renderer;
    Director& d = Director::instance();
    d.reset();
    d.setRenderer(&renderer);
    d.setPathResolver([](const std::string& name) { return name; });
    // Screens keep a plain pointer to this, so the reset() at the end has to run while it is in
    // scope.
    Delegate delegate;
    d.runWithScene(buildScreen(&delegate));

    Reader in(data, size);
    // Six entries to match the ids 0 to 5 that index them. Two are not valid UTF-8: bytes that
    // never occur in it, and a three-byte character lacking its last byte.
    static const char* const texts[] = {"a", "プレイ", "\xff\xfe", "\n", "ユーザー名です", "\xe3\x81"};
    while (in.more()) {
        const uint8_t op = in.byte();
        const int id = in.byte() % 6;
        // x runs from -60 to 705 and y from -100 to 1175, so some points miss the widgets on
        // either side.
        const float x = static_cast<float>(in.byte()) * 3.0f - 60;
        const float y = static_cast<float>(in.byte()) * 5.0f - 100;
        switch (op % 10) {
            case 0:
                d.handleTouch(TouchPhase::Began, id, x, y);
                break;
            case 1:
            case 2:
                d.handleTouch(TouchPhase::Moved, id, x, y);
                break;
            case 3:
                // Op 3 ends the touch and op 133 cancels it, whether or not that id ever began.
                d.handleTouch(op & 0x80 ? TouchPhase::Cancelled : TouchPhase::Ended, id, x, y);
                break;
            case 4:
                d.handleTextInput(texts[id]);
                d.handleKey(static_cast<Key>(op >> 5));
                break;
            case 5:
                // Steps range from 0 (op 5) to 31/60 s (op 255), so both an empty frame and a very
                // long one occur.
                d.mainLoop(static_cast<float>(op >> 3) / 60.0f);
                break;
            case 6:
                if (op & 0x40)
                    d.stopAnimation();
                else
                    d.startAnimation();
                break;
            case 7:
                replaceWithFreshScreen(&delegate, op & 0x10);
                break;
            case 8:
                // Something on screen leaves by itself a moment later.
                if (Node* root = d.getContentScene(); root && !root->getChildren().empty()) {
                    Node* screen = root->getChildren()[0];
                    if (!screen->getChildren().empty()) {
                        // The modulo keeps the index in range, and the emptiness check above keeps
                        // it from dividing by zero. With three children, id 5 picks index 2.
                        Node* victim =
                            screen->getChildren()[static_cast<std::size_t>(id) % screen->getChildrenCount()];
                        // The delay runs from -0.06 to 0.705 s, so negative ones are tried too.
                        victim->runAction(Sequence::create({DelayTime::create(static_cast<float>(x) / 1000),
                                                            RemoveSelf::create(op & 0x20)}));
                    }
                }
                break;
            case 9:
                // A timer on the screen that changes the scene when it fires.
                if (Node* root = d.getContentScene()) {
                    root->scheduleOnce([&delegate](float) { replaceWithFreshScreen(&delegate, false); },
                                       static_cast<float>(id) / 30, "change");
                }
                break;
        }
        // Checked after every step, so a run stops at the step that upset the balance.
        if (renderer.depth != 0)
            __builtin_trap();  // every clip pushed was popped
    }
    // The input may have left the animation stopped; it is started again for one last frame before
    // the teardown.
    d.startAnimation();
    d.mainLoop(1.0f / 60);
    d.reset();
    return 0;
}
