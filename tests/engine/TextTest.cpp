/*
 * Checks text and picture drawing from raw bytes up to finished quads. The UTF-8 helpers are
 * tested on plain strings, with broken bytes among them. The edit box is driven as a user would
 * drive it: touches, typed text and keys go in through the director, and a recording delegate
 * keeps the order of the callbacks. Labels, progress bars and nine-slice sprites are put on the
 * fixture's scene, a frame is run, and the quads the renderer recorded are compared with positions
 * worked out by hand. The recorded quads are those of the latest frame, so a test runs a frame
 * before it reads them.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"

using namespace engine;
using enginetest::EngineTest;

// Suites named after what they test, on the shared running-scene fixture.
class LabelDrawing : public EngineTest {};
class ProgressBarDrawing : public EngineTest {};
class NineSliceDrawing : public EngineTest {};

// Each byte that belongs to no valid character counts as one character of its own. The stray byte
// case therefore has length 4: the byte ff, the letter a, then e3 and 81 singly, because the third
// byte of their sequence never comes.
TEST(Utf8, CountsCutsAndCleansByCharacters) {
    struct Case {
        std::string text;
        std::size_t length;
        std::string firstTwo;
        std::string clean;
    };
    // Some literals are split in two because a hex escape swallows every hex digit after it: ff
    // directly followed by the letter a would be read as one oversized escape.
    const Case cases[] = {
        {"abc", 3, "ab", "abc"},
        {"プレイ", 3, "プレ", "プレイ"},
        {"aé日𝄞", 4, "aé", "aé日𝄞"},
        {"a\nb\tc", 5, "a\n", "abc"},
        {"\xff"
         "a\xe3\x81",
         4,
         "\xff"
         "a",
         "a"},  // a stray byte and a cut-off sequence
        {"\xc0\xaf"
         "x",
         3, "\xc0\xaf", "x"},                 // an overlong slash is two broken bytes
        {"\xed\xa0\x80", 3, "\xed\xa0", ""},  // a surrogate is not a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8Length(c.text), c.length);
        EXPECT_EQ(utf8Prefix(c.text, 2), c.firstTwo);
        // With false, line breaks go as well as tabs and broken bytes, so the five characters a,
        // newline, b, tab, c come out as abc.
        EXPECT_EQ(utf8Sanitize(c.text, false), c.clean);
    }
    EXPECT_EQ(utf8Sanitize("a\nb", true), "a\nb");
    // Repair replaces where sanitizing removes: each of the three broken bytes becomes its own
    // U+FFFD (EF BF BD), and the newline stays.
    EXPECT_EQ(utf8Repair("a\xff\xe3\x81\n日"), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n日");
    std::string s = "aé日";
    // One call removes a whole character whatever its byte count: three bytes for the last one
    // here, two for the é after it.
    utf8PopBack(s);
    EXPECT_EQ(s, "aé");
    utf8PopBack(s);
    EXPECT_EQ(s, "a");
    s = "a\xe3\x81";  // broken tail: one byte at a time
    utf8PopBack(s);
    EXPECT_EQ(s, "a\xe3");
}

namespace {

// Writes all four callbacks into one log, so a test can compare their order across kinds and not
// just their number.
struct RecordingDelegate : EditBoxDelegate {
    void editBoxEditingDidBegin(EditBox*) override { log.push_back("begin"); }
    void editBoxEditingDidEnd(EditBox*) override { log.push_back("end"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override { log.push_back("changed " + text); }
    // The text is read from the box at the moment of the call, which shows that the edits are
    // already stored when the return is reported.
    void editBoxReturn(EditBox* box) override { log.push_back("return " + box->getText()); }
    std::vector<std::string> log;
};

}  // namespace

// Puts one box with a limit of 12 characters on the running scene. The base SetUp has to run first
// because it provides the scene that the box is added to.
class EditBoxTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        box = EditBox::create({420, 80}, "res/80.png");
        box->setPosition(320, 600);  // covers x 110..530, y 560..640
        box->setFont("fonts/NotoSans.ttf", 26);
        box->setPlaceHolder("User Name");
        box->setMaxLength(12);
        box->setDelegate(&delegate);
        scene->addChild(box);
    }
    void TearDown() override {
        // A box that leaves the scene while editing still calls its delegate, so the delegate is
        // detached before the base class tears down.
        box->setDelegate(nullptr);
        EngineTest::TearDown();
    }
    // Both phases use finger 0 at the same point and no frame runs between them, so a tap takes
    // effect before the call returns.
    void tap(float x, float y) {
        touch(TouchPhase::Began, 0, x, y);
        touch(TouchPhase::Ended, 0, x, y);
    }
    EditBox* box = nullptr;
    RecordingDelegate delegate;
};

// The log shows one change for each accepted input: ab, then a after the backspace, then ac. Text
// sent before the tap leaves no entry at all. Return reports the end of editing first and the
// final text after it.
TEST_F(EditBoxTest, TapEditsTypingAppendsAndReturnEnds) {
    std::vector<bool> states;
    Director::instance().setTextInputStateCallback([&](bool on) { states.push_back(on); });
    Director::instance().handleTextInput("ignored");  // not editing yet
    tap(320, 600);
    EXPECT_TRUE(box->isEditing());
    Director::instance().handleTextInput("ab");
    Director::instance().handleKey(Key::Backspace);
    Director::instance().handleTextInput("c");
    Director::instance().handleKey(Key::Return);
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(box->getText(), "ac");
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"begin", "changed ab", "changed a", "changed ac", "end",
                                                      "return ac"}));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    // The callback refers to the local list of states, so it is removed before that list goes out
    // of scope.
    Director::instance().setTextInputStateCallback(nullptr);
}

TEST_F(EditBoxTest, KeepsAtMostTheMaximumInCharacters) {
    tap(320, 600);
    Director::instance().handleTextInput("ベルナリのプレイヤー");  // 10 characters, 30 bytes
    // Ten of the twelve places are taken, so only A and B of the five letters fit. The rest is cut
    // off; the input is not refused as a whole.
    Director::instance().handleTextInput("ABCDE");
    EXPECT_EQ(box->getText(), "ベルナリのプレイヤーAB");
    EXPECT_EQ(utf8Length(box->getText()), 12u);
    // This also frees one place, so the control characters sent next are turned away for what they
    // are and not because the box is full.
    Director::instance().handleKey(Key::Backspace);
    EXPECT_EQ(box->getText(), "ベルナリのプレイヤーA");
    // Line breaks and control characters never enter a single-line box.
    Director::instance().handleTextInput("\n\x01");
    EXPECT_EQ(box->getText(), "ベルナリのプレイヤーA");
}

// The box keeps the tap that lands on it, so the scene's listener counts 0. The second tap, at y
// 100, lies below the box's lower edge at 560: it ends editing and still reaches the listener.
// Ending this way reports a return too, here with empty text.
TEST_F(EditBoxTest, TouchElsewhereEndsEditingAndGoesOn) {
    int screenBegins = 0;
    auto* l = EventListenerTouchAllAtOnce::create();
    l->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) { ++screenBegins; };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(l, scene);
    tap(320, 600);
    EXPECT_EQ(screenBegins, 0);
    tap(320, 100);
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(screenBegins, 1);
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"begin", "end", "return "}));
}

TEST_F(EditBoxTest, PlaceholderShowsWhileEmptyAndTextIsCutToTheLimit) {
    frames(1);
    std::vector<std::string> texts;
    for (const auto& q : renderer.quads) {
        // The box draws its background as quads too; the prefix picks out those that show text.
        if (q.texture.starts_with("text:")) {
            texts.push_back(q.texture);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"text:User Name"}));
    // The limit holds for text set by code as well as typed text: 16 letters are cut to the first
    // 12. The placeholder must be gone from the next frame.
    box->setText("abcdefghijklmnop");
    EXPECT_EQ(box->getText(), "abcdefghijkl");
    frames(1);
    texts.clear();
    for (const auto& q : renderer.quads) {
        if (q.texture.starts_with("text:")) {
            texts.push_back(q.texture);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"text:abcdefghijkl"}));
}

// Removal ends editing at once, without a frame in between, and sends the same callbacks as a tap
// elsewhere.
TEST_F(EditBoxTest, LeavingTheSceneEndsEditing) {
    tap(320, 600);
    box->removeFromParent();
    EXPECT_FALSE(Director::instance().isTextInputActive());
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"begin", "end", "return "}));
}

// The text is drawn into a picture once the label is drawn or its size is read after a change:
// changes in between cost nothing, and a hidden label costs nothing however often it changes.
TEST_F(LabelDrawing, LabelRendersOnlyWhenDrawnOrMeasuredAfterItsTextOrStyleChanges) {
    Label* score = Label::createWithTTF("0", "fonts/NotoSans.ttf", 26);
    scene->addChild(score);
    EXPECT_EQ(score->getRenderCount(), 0);
    // The test renderer makes every character here 10 wide and the text as high as its font size,
    // so one digit measures 10 x 26 and the seven digits below 70 x 26. Reading the size is what
    // causes the first render.
    EXPECT_EQ(score->getContentSize(), (Size{10, 26}));
    EXPECT_EQ(score->getRenderCount(), 1);
    EXPECT_EQ(score->getAnchorPoint(), (Vec2{0.5f, 0.5f}));
    // Setting the text it already has does not mark the label as changed, so three more frames
    // leave the count at 1.
    score->setString("0");
    frames(3);
    EXPECT_EQ(score->getRenderCount(), 1);
    score->setString("1000000");
    EXPECT_EQ(score->getRenderCount(), 1);
    EXPECT_EQ(score->getContentSize(), (Size{70, 26}));
    EXPECT_EQ(score->getRenderCount(), 2);
    score->setColor({56, 195, 253});  // a colour is a tint, not a new picture
    // Line height and alignment do need a new picture, but both changes wait for the next frame
    // and share one render, which takes the count from 2 to 3.
    score->setLineHeight(39);
    score->setHorizontalAlignment(TextAlign::Center);
    EXPECT_EQ(score->getRenderCount(), 2);
    frames(1);
    EXPECT_EQ(score->getRenderCount(), 3);
    EXPECT_EQ(renderer.textStyles.back().lineHeight, 39);
    EXPECT_EQ(renderer.textStyles.back().align, TextAlign::Center);
    EXPECT_EQ(renderer.textStyles.back().fontPath, "fonts/NotoSans.ttf");
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(renderer.quads[0].corners[0].color, (Color4B{56, 195, 253, 255}));

    Label* debug = Label::createWithTTF("", "fonts/NotoSans.ttf", 12);
    debug->setVisible(false);
    scene->addChild(debug);
    // A hundred changes on a hidden label render nothing. Once it is shown, a single render picks
    // up the last text only.
    for (int i = 0; i < 100; ++i) {
        debug->setString("touch " + std::to_string(i));
        frames(1);
    }
    EXPECT_EQ(debug->getRenderCount(), 0);
    debug->setVisible(true);
    frames(1);
    EXPECT_EQ(debug->getRenderCount(), 1);
    EXPECT_EQ(renderer.quads.back().texture, "text:touch 99");
}

// A label whose size changes before it is next drawn is placed by its new size: the position of
// its centre stays where it was set.
TEST_F(LabelDrawing, ALabelChangedBetweenFramesIsPlacedByItsNewSize) {
    Label* label = Label::createWithTTF("ab", "fonts/NotoSans.ttf", 26);
    label->setPosition({100, 100});
    scene->addChild(label);
    frames(1);
    label->setString("abcdef");
    frames(1);
    ASSERT_FALSE(renderer.quads.empty());
    // Corners run bottom left, bottom right, top right, top left. Six characters are 60 wide, so
    // the edges lie 30 to each side of x 100; the old width of 20 would have put the left edge at
    // 90.
    const QuadVertex* corners = renderer.quads.back().corners;
    EXPECT_FLOAT_EQ(corners[0].position.x, 100 - 30);
    EXPECT_FLOAT_EQ(corners[1].position.x, 100 + 30);
}

TEST_F(LabelDrawing, LabelDrawsBrokenTextWithReplacementCharacters) {
    // The byte c3 opens a two-byte character whose second byte is absent. The replacement is made
    // only for drawing, so the label still returns the bytes it was given.
    Label* name = Label::createWithTTF("ab\xc3", "font.ttf", 26);  // a name cut inside a character
    EXPECT_EQ(name->getString(), "ab\xc3");                        // kept as given
    scene->addChild(name);
    frames(1);
    EXPECT_EQ(renderer.textStyles.size(), 1u);
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(renderer.quads[0].texture, "text:ab\xEF\xBF\xBD");
}

// A bad font does not make creation fail: the label exists and can join the scene, but it has size
// 0 x 0 and adds no quad.
TEST_F(LabelDrawing, LabelWithAnUnusableFontDrawsNothing) {
    Label* label = Label::createWithTTF("NO NOTES", "fonts/missing.ttf", 26);
    ASSERT_NE(label, nullptr);
    scene->addChild(label);
    frames(1);
    EXPECT_TRUE(renderer.quads.empty());
    EXPECT_EQ(label->getContentSize(), (Size{0, 0}));
}

TEST_F(LabelDrawing, LabelWithABoxPlacesItsTextByAlignment) {
    struct Case {
        TextAlign h;
        VerticalAlign v;
        Vec2 bottomLeft;  // of the 30 x 20 text in a 100 x 50 box at the origin
    };
    // The spare room is 100 - 30 = 70 across and 50 - 20 = 30 up. Left and bottom use none of it,
    // right and top use all of it, and centre uses half: 35 and 15.
    const Case cases[] = {{TextAlign::Left, VerticalAlign::Top, {0, 30}},
                          {TextAlign::Center, VerticalAlign::Center, {35, 15}},
                          {TextAlign::Right, VerticalAlign::Bottom, {70, 0}}};
    for (const Case& c : cases) {
        Label* label = Label::createWithTTF("abc", "font.ttf", 20, {100, 50}, c.h, c.v);
        // With its anchor at the lower left and no position set, the box starts at the origin, so
        // the quad's corner is the text's offset inside the box.
        label->setAnchorPoint({0, 0});
        scene->addChild(label);
        frames(1);
        ASSERT_EQ(renderer.quads.size(), 1u);
        EXPECT_EQ(renderer.quads[0].corners[0].position, c.bottomLeft);
        // Removed so that the next case again finds exactly one quad.
        label->removeFromParent();
    }
}

TEST_F(ProgressBarDrawing, ProgressBarShowsItsShareFromTheMidpoint) {
    struct Case {
        Vec2 midpoint, rate;
        float percent;
        Rect shown;  // of a 200 x 40 picture
    };
    // The rate says which axes shrink with the percentage; an axis with rate 0 keeps its full
    // extent. The midpoint shares out what is hidden: at 50 percent on both axes 100 x 20 is
    // shown, and half of the hidden 100 and 20 goes before it, giving the start 50, 10.
    const Case cases[] = {
        {{0, 0}, {1, 0}, 25, {0, 0, 50, 40}},    // time bar: from the left
        {{1, 0}, {1, 0}, 25, {150, 0, 50, 40}},  // from the right
        {{0, 0}, {0, 1}, 50, {0, 0, 200, 20}},   // hold bar: upward from the bottom
        {{0.5f, 0.5f}, {1, 1}, 50, {50, 10, 100, 20}},
        {{0, 0}, {1, 0}, 150, {0, 0, 200, 40}},  // clamped to 100
        {{0, 0}, {1, 0}, -5, {0, 0, 0, 40}},
    };
    renderer.addPicture("game/time02.png", 200, 40);
    for (const Case& c : cases) {
        ProgressTimer* bar = ProgressTimer::create(Sprite::create("game/time02.png"));
        bar->setMidpoint(c.midpoint);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(c.percent);
        EXPECT_EQ(bar->visibleRect(), c.shown);
    }
    EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);

    // Drawn: the left quarter of the picture, texture coordinates to match.
    ProgressTimer* bar = ProgressTimer::create(Sprite::create("game/time02.png"));
    bar->setMidpoint({0, 0});
    bar->setBarChangeRate({1, 0});
    bar->setPercentage(25);
    // The anchor is the middle of the left edge, so the 40 high picture spans y 1071 to 1111
    // around 1091. A quarter of the width 200 ends at x 102 + 50 = 152.
    bar->setAnchorPoint({0, 0.5f});
    bar->setPosition(102, 1091);
    scene->addChild(bar);
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(renderer.quads[0].corners[0].position, (Vec2{102, 1071}));
    EXPECT_EQ(renderer.quads[0].corners[2].position, (Vec2{152, 1111}));
    EXPECT_FLOAT_EQ(renderer.quads[0].corners[2].texCoord.x, 0.25f);
    EXPECT_FLOAT_EQ(renderer.quads[0].corners[2].texCoord.y, 0.0f);
}

TEST_F(NineSliceDrawing, NineSliceKeepsItsCornersAndStretchesTheMiddle) {
    renderer.addPicture("res/80.png", 30, 30);  // thirds of 10 pixels
    Scale9Sprite* box = Scale9Sprite::create("res/80.png");
    ASSERT_NE(box, nullptr);
    box->setAnchorPoint({0, 0});
    // The corners keep their 10 units, which leaves 420 - 20 = 400 across and 80 - 20 = 60 up for
    // the middle.
    box->setPreferredSize({420, 80});
    scene->addChild(box);
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 9u);
    struct Case {
        // Row times 3 plus column: 4 is the centre piece and 8 the top right corner.
        int quad;
        Rect placed;  // bottom-left to top-right corner, design units
        float u0, v0, u1, v1;
    };
    // Bottom row first, left to right; texture rows run down from the top (v 0 at the top).
    const Case cases[] = {
        {0, {0, 0, 10, 10}, 0, 2 / 3.0f, 1 / 3.0f, 1},
        {1, {10, 0, 400, 10}, 1 / 3.0f, 2 / 3.0f, 2 / 3.0f, 1},
        {4, {10, 10, 400, 60}, 1 / 3.0f, 1 / 3.0f, 2 / 3.0f, 2 / 3.0f},
        {8, {410, 70, 10, 10}, 2 / 3.0f, 0, 1, 1 / 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quad);
        const auto& q = renderer.quads[static_cast<std::size_t>(c.quad)];
        EXPECT_EQ(q.corners[0].position, (Vec2{c.placed.minX(), c.placed.minY()}));
        EXPECT_EQ(q.corners[2].position, (Vec2{c.placed.maxX(), c.placed.maxY()}));
        // Texture rows run downward, so the smallest u and v meet at the top left corner and the
        // largest at the bottom right.
        EXPECT_NEAR(q.corners[3].texCoord.x, c.u0, 1e-6);  // top left
        EXPECT_NEAR(q.corners[3].texCoord.y, c.v0, 1e-6);
        EXPECT_NEAR(q.corners[1].texCoord.x, c.u1, 1e-6);  // bottom right
        EXPECT_NEAR(q.corners[1].texCoord.y, c.v1, 1e-6);
    }
    EXPECT_EQ(Scale9Sprite::create("missing.png"), nullptr);
}
