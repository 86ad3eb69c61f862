/*
 * Tests menus, toggles, lists and scroll bars from the outside: touches and frames go in, and
 * press counts, event strings, container positions and recorded drawing come out. One fixture puts
 * a single button on screen, another a list of five rows, and the remaining tests build their own
 * widgets. Most list checks rest on one sum: the screen y of a point is the list's y, plus the
 * inner container's y, plus the point's y inside the container. Frames matter as well, because
 * gliding, springing back and drawing happen only when they run, so a position read right after a
 * touch shows the effect of the touch alone.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"

using namespace engine;
using enginetest::EngineTest;

// Suites named after what they test, on the shared running-scene fixture.
class MenuItems : public EngineTest {};
class ScrollBars : public EngineTest {};

// Button pictures are 10 x 20 (the recording renderer's default): a button at (100, 100)
// covers x 95..105, y 90..110.
class MenuTest : public EngineTest {
  protected:
    // The base setup must come first, since it provides the scene. With the menu at the origin,
    // the button's position is also its place on screen.
    void SetUp() override {
        EngineTest::SetUp();
        button = MenuItemImage::create("button.png", "button_on.png", [this](Ref* sender) {
            ++presses;
            lastSender = sender;
        });
        button->setPosition(100, 100);
        menu = Menu::create({button});
        menu->setPosition(0, 0);
        scene->addChild(menu);
    }
    // Asks for both halves of the switch, so a button that shows both pictures, or neither, does
    // not count as pressed.
    bool showsPressed() const {
        return static_cast<MenuItemSprite*>(button)->getSelectedImage()->isVisible() &&
               !static_cast<MenuItemSprite*>(button)->getNormalImage()->isVisible();
    }
    MenuItemImage* button = nullptr;
    Menu* menu = nullptr;
    int presses = 0;
    Ref* lastSender = nullptr;
};

TEST_F(MenuTest, ItemFiresOnReleaseInsideAndShowsPressedWhileTheFingerIsOnIt) {
    touch(TouchPhase::Began, 0, 100, 100);
    EXPECT_TRUE(showsPressed());
    // The menu keeps following the finger after it has left the button, which is why coming back
    // can press it again.
    touch(TouchPhase::Moved, 0, 200, 100);  // off the button
    EXPECT_FALSE(showsPressed());
    touch(TouchPhase::Moved, 0, 104, 108);  // back on it
    EXPECT_TRUE(showsPressed());
    EXPECT_EQ(presses, 0);
    touch(TouchPhase::Ended, 0, 104, 108);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(lastSender, button);
    EXPECT_FALSE(showsPressed());
}

TEST_F(MenuTest, ReleaseOutsideOrCancelFiresNothing) {
    struct Case {
        TouchPhase end;
        float x;
    };
    // The first case ends at x 120, outside 95..105. The second stays on the button, so there only
    // the cancelled phase keeps it from firing.
    for (const Case c : {Case{TouchPhase::Ended, 120}, {TouchPhase::Cancelled, 100}}) {
        touch(TouchPhase::Began, 0, 100, 100);
        touch(c.end, 0, c.x, 100);
        EXPECT_EQ(presses, 0);
        EXPECT_FALSE(showsPressed());
    }
    // A touch that begins outside and slides onto the button does not press it either.
    touch(TouchPhase::Began, 0, 300, 300);
    touch(TouchPhase::Moved, 0, 100, 100);
    touch(TouchPhase::Ended, 0, 100, 100);
    EXPECT_EQ(presses, 0);
}

TEST_F(MenuTest, MenuSwallowsItsPressesButLetsOtherTouchesThrough) {
    int screenBegins = 0;
    // Bound to the scene itself, which lies beneath the menu, so this listener hears only what the
    // menu lets through.
    auto* screen = EventListenerTouchAllAtOnce::create();
    screen->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) { ++screenBegins; };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(screen, scene);
    touch(TouchPhase::Began, 0, 100, 100);
    touch(TouchPhase::Ended, 0, 100, 100);
    EXPECT_EQ(screenBegins, 0);
    touch(TouchPhase::Began, 1, 400, 400);
    touch(TouchPhase::Ended, 1, 400, 400);
    EXPECT_EQ(screenBegins, 1);
}

TEST_F(MenuTest, DisabledHiddenOrTransparentItems) {
    struct Case {
        const char* name;
        std::function<void(MenuItem*)> prepare;
        int expectedPresses;
    };
    const Case cases[] = {
        {"disabled", [](MenuItem* b) { b->setEnabled(false); }, 0},
        {"hidden", [](MenuItem* b) { b->setVisible(false); }, 0},
        {"menu hidden", [](MenuItem* b) { b->getParent()->setVisible(false); }, 0},
        {"transparent still works", [](MenuItem* b) { b->setOpacity(0); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presses = 0;
        // Undoes what the earlier cases changed. Opacity is not reset, so the transparent case has
        // to stay last or be undone here too.
        button->setEnabled(true);
        button->setVisible(true);
        menu->setVisible(true);
        c.prepare(button);
        touch(TouchPhase::Began, 0, 100, 100);
        touch(TouchPhase::Ended, 0, 100, 100);
        EXPECT_EQ(presses, c.expectedPresses);
    }
}

TEST_F(MenuTest, CallbackMayRemoveTheMenu) {
    // Replaces the counting callback. The menu leaves the scene while its own touch is still being
    // handled, so afterwards the test asks only the scene and leaves both pointers alone.
    button->setCallback([this](Ref*) { menu->removeFromParent(); });
    touch(TouchPhase::Began, 0, 100, 100);
    touch(TouchPhase::Ended, 0, 100, 100);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    frames(1);
}

TEST_F(MenuTest, MenuPassesOpacityToItsPictures) {
    // Opacities combine from parent to child: 0 with 255 draws nothing at all, and further down
    // 255 with 128 gives 128. The single quad there is the normal picture, as the selected one is
    // hidden.
    menu->setOpacity(0);
    button->setOpacity(255);
    frames(1);
    EXPECT_TRUE(renderer.quads.empty());
    button->setOpacity(128);
    menu->setOpacity(255);
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(renderer.quads[0].corners[0].color.a, 128);
}

TEST_F(MenuItems, MissingButtonPictureGivesAnEmptyItemThatCannotBePressed) {
    int presses = 0;
    // Creation still succeeds without pictures, but the size is 0 x 0, so even a touch exactly on
    // the item's position does not press it.
    auto* item = MenuItemImage::create("missing.png", "missing.png", [&](Ref*) { ++presses; });
    ASSERT_NE(item, nullptr);
    item->setPosition(100, 100);
    scene->addChild(Menu::create({item}));
    touch(TouchPhase::Began, 0, 100, 100);
    touch(TouchPhase::Ended, 0, 100, 100);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(item->getContentSize(), (Size{0, 0}));
}

TEST_F(MenuItems, ToggleMovesToItsNextStateBeforeTheCallback) {
    std::vector<unsigned> seen;
    // Declared before it is created because the callback captures it by reference and reads it
    // only when a tap comes.
    MenuItemToggle* tab = nullptr;
    tab = MenuItemToggle::createWithCallback(
        [&](Ref* sender) {
            EXPECT_EQ(sender, tab);
            seen.push_back(tab->getSelectedIndex());
        },
        {MenuItemImage::create("off.png", "off.png", nullptr),
         MenuItemImage::create("on.png", "on.png", nullptr)});
    tab->setPosition(50, 50);
    scene->addChild(Menu::create({tab}));
    frames(1);
    EXPECT_EQ(renderer.drawnNames(), (std::vector<std::string>{"off.png"}));
    // Starting from state 0, three taps go to 1, back round to 0, and to 1 again. A callback that
    // ran before the change would have seen 0, 1, 0.
    for (int i = 0; i < 3; ++i) {
        touch(TouchPhase::Began, 0, 50, 50);
        touch(TouchPhase::Ended, 0, 50, 50);
    }
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 0, 1}));
    tab->setSelectedIndex(1);
    frames(1);
    EXPECT_EQ(renderer.drawnNames(), (std::vector<std::string>{"on.png"}));
    tab->setSelectedIndex(7);  // no such state: unchanged
    EXPECT_EQ(tab->getSelectedIndex(), 1u);
}

// A list 640 x 300 at (0, 100) holding rows of 100 units: row 0 spans y 300..400 on screen, row 1
// 200..300, row 2 100..200; rows 3 and 4 start below the view.
class ListTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        list = ListView::create();
        list->setContentSize({640, 300});
        list->setPosition(0, 100);
        list->setBounceEnabled(true);
        // Without the bar, the quads the renderer records come from the rows alone.
        list->setScrollBarEnabled(false);
        for (int i = 0; i < 5; ++i) {
            Layout* row = Layout::create();
            row->setContentSize({640, 100});
            // Row 1 is the one that does not react to touches, so tests that expect a selection
            // aim at other rows.
            row->setTouchEnabled(i != 1);
            // A picture named after the row lets the drawing tests tell which rows were drawn.
            row->addChild(Sprite::create("row" + std::to_string(i) + ".png"));
            list->pushBackCustomItem(row);
        }
        // Turns each event into text such as "press 0". The index is read during the callback, so
        // it is the selection at that moment.
        list->addEventListener([this](Ref* sender, ListView::EventType type) {
            EXPECT_EQ(sender, list);
            events.push_back((type == ListView::EventType::PressStarted ? "press " : "select ") +
                             std::to_string(list->getCurSelectedIndex()));
        });
        scene->addChild(list);
    }
    ListView* list = nullptr;
    std::vector<std::string> events;
};

TEST_F(ListTest, RowsStackFromTheTopAndATapSelectsTheRow) {
    // Five rows of 100 make 500. The view shows 300 of that, so the top is in view when the
    // container sits at 300 - 500 = -200.
    EXPECT_EQ(list->getInnerContainerSize(), (Size{640, 500}));
    EXPECT_EQ(list->getInnerContainerPosition(), (Vec2{0, -200}));  // showing the top
    // Screen y 350 is 350 - 100 + 200 = 450 inside the container, which is row 0 (400..500). The
    // finger's slip of 2 units is too small to turn the tap into a drag.
    touch(TouchPhase::Began, 0, 320, 350);
    touch(TouchPhase::Ended, 0, 322, 352);
    touch(TouchPhase::Began, 0, 320, 150);
    touch(TouchPhase::Ended, 0, 320, 150);
    EXPECT_EQ(events, (std::vector<std::string>{"press 0", "select 0", "press 2", "select 2"}));
}

TEST_F(ListTest, RowsWithTouchDisabledAndTouchesOutsideReportNothing) {
    touch(TouchPhase::Began, 0, 320, 250);  // row 1, touch disabled
    touch(TouchPhase::Ended, 0, 320, 250);
    touch(TouchPhase::Began, 0, 320, 50);  // below the view, where row 3 hangs clipped
    touch(TouchPhase::Ended, 0, 320, 50);
    EXPECT_TRUE(events.empty());
}

TEST_F(ListTest, PressThatBecomesADragSelectsNothingAndScrolls) {
    touch(TouchPhase::Began, 0, 320, 150);
    for (int y = 160; y <= 250; y += 10) {
        touch(TouchPhase::Moved, 0, 320, static_cast<float>(y));
        frames(1);
    }
    // The position is checked before another frame runs, so no glide after the release can add to
    // it.
    touch(TouchPhase::Ended, 0, 320, 250);
    EXPECT_EQ(events, (std::vector<std::string>{"press 2"}));
    // The first 10 units only decided that it was a drag: moved by 90 of the 100.
    EXPECT_NEAR(list->getInnerContainerPosition().y, -200 + 90, 1e-3);
}

TEST_F(ListTest, DragPastTheEndSpringsBackAfterRelease) {
    touch(TouchPhase::Began, 0, 320, 300);
    touch(TouchPhase::Moved, 0, 320, 290);  // past the threshold, nothing moved yet
    touch(TouchPhase::Moved, 0, 320, 190);  // down by 100 at the top: half of it, with resistance
    EXPECT_NEAR(list->getInnerContainerPosition().y, -250, 1e-3);
    // Ten frames without movement separate the drag from the release, so what follows is the
    // spring back and not a flick.
    frames(10);  // the finger rests
    touch(TouchPhase::Ended, 0, 320, 190);
    EXPECT_TRUE(list->isScrolling());
    frames(120);
    EXPECT_NEAR(list->getInnerContainerPosition().y, -200, 1e-3);
    EXPECT_FALSE(list->isScrolling());
}

TEST_F(ListTest, WithoutBounceTheListStopsAtItsEnds) {
    list->setBounceEnabled(false);
    touch(TouchPhase::Began, 0, 320, 300);
    touch(TouchPhase::Moved, 0, 320, 290);
    touch(TouchPhase::Moved, 0, 320, 100);
    EXPECT_NEAR(list->getInnerContainerPosition().y, -200, 1e-3);
    // The 190 units pulled against the end are not remembered. If they were, 290 up from -390
    // would give -100, but the list starts from -200 and is stopped at 0.
    touch(TouchPhase::Moved, 0, 320, 390);  // up by 290: as far as the bottom (0)
    EXPECT_NEAR(list->getInnerContainerPosition().y, 0, 1e-3);
    touch(TouchPhase::Ended, 0, 320, 390);
}

TEST_F(ListTest, AFlickKeepsGlidingAndStopsInBounds) {
    touch(TouchPhase::Began, 0, 320, 150);
    touch(TouchPhase::Moved, 0, 320, 165);
    frames(1);
    touch(TouchPhase::Moved, 0, 320, 185);
    touch(TouchPhase::Ended, 0, 320, 185);
    // Taken before the next frame, so any further movement can only come from the glide.
    const float released = list->getInnerContainerPosition().y;
    frames(1);
    EXPECT_GT(list->getInnerContainerPosition().y, released);
    // Long enough for the glide to die out. Only the bounds are checked, not the exact resting
    // place.
    frames(600);
    const float y = list->getInnerContainerPosition().y;
    EXPECT_GE(y, -200);
    EXPECT_LE(y, 0);
    EXPECT_FALSE(list->isScrolling());
}

TEST_F(ListTest, ViewClipsWhatItDraws) {
    frames(1);
    ASSERT_EQ(renderer.clips.size(), 1u);
    EXPECT_EQ(renderer.clips[0], (Rect{0, 100, 640, 300}));
    ASSERT_FALSE(renderer.quads.empty());
    // A depth of 1 means that each quad was drawn inside the view's one clip.
    for (const auto& q : renderer.quads) {
        EXPECT_EQ(q.clipDepth, 1);
    }
}

TEST_F(ScrollBars, ScrollBarFollowsTheScrollPosition) {
    ScrollView* view = ScrollView::create();
    view->setContentSize({640, 400});
    view->setInnerContainerSize({640, 800});
    view->setScrollBarWidth(5);
    view->setScrollBarPositionFromCorner({12, 20});
    scene->addChild(view);
    // The view has no children of its own, so the single quad recorded is the scroll bar.
    frames(1);
    // Track from 20 to 380 (360 long); the bar is half of it (400 / 800) and starts at the top.
    ASSERT_EQ(renderer.quads.size(), 1u);
    // Corner 0 is the lower left one. The bar's middle lies at 640 - 12 = 628, and half the width
    // of 5 puts its left edge at 625.5.
    EXPECT_NEAR(renderer.quads[0].corners[0].position.x, 640 - 12 - 2.5f, 1e-3);
    EXPECT_NEAR(renderer.quads[0].corners[3].position.y, 380, 1e-3);
    EXPECT_NEAR(renderer.quads[0].corners[0].position.y, 200, 1e-3);
    view->jumpToBottom();
    frames(1);
    // The bar keeps its length of 180 and now spans 20..200, the lower half of the track.
    EXPECT_NEAR(renderer.quads[0].corners[0].position.y, 20, 1e-3);
    view->setScrollBarEnabled(false);
    frames(1);
    EXPECT_TRUE(renderer.quads.empty());
}

TEST_F(MenuItems, MenuInsideAListCannotBePressedWhereTheListHidesIt) {
    ListView* list = ListView::create();
    // The view is one row high while the container is 200, so the first row fills it and the
    // second lies at y -100..0.
    list->setContentSize({640, 100});
    int presses = 0;
    for (int i = 0; i < 2; ++i) {
        Layout* row = Layout::create();
        row->setContentSize({640, 100});
        // Both buttons share one counter, so the final count of 1 comes from the visible button
        // alone.
        auto* art = MenuItemImage::create("art.png", "art.png", [&](Ref*) { ++presses; });
        art->setPosition(50, 50);
        row->addChild(Menu::create({art}));
        list->pushBackCustomItem(row);
    }
    scene->addChild(list);
    // The second row's button sits at y -50, outside the view.
    touch(TouchPhase::Began, 0, 50, -50);
    touch(TouchPhase::Ended, 0, 50, -50);
    EXPECT_EQ(presses, 0);
    touch(TouchPhase::Began, 0, 50, 50);
    touch(TouchPhase::Ended, 0, 50, 50);
    EXPECT_EQ(presses, 1);
}

TEST_F(ListTest, DragThatStartsOnAButtonInARowScrollsTheList) {
    int presses = 0;
    auto* art = MenuItemImage::create("art.png", "art.png", [&](Ref*) { ++presses; });
    art->setPosition(50, 50);
    list->getItem(2)->addChild(Menu::create({art}));  // row 2: the button covers y 140..160 on screen
    touch(TouchPhase::Began, 0, 50, 150);
    touch(TouchPhase::Moved, 0, 50, 155);  // within the threshold: still a press
    EXPECT_TRUE(art->isSelected());
    touch(TouchPhase::Moved, 0, 50, 170);  // a drag now: the list takes over
    EXPECT_FALSE(art->isSelected());
    // The move to 170 only handed the touch over to the list. Scrolling counts from there, so 200
    // gives the 30 units expected below.
    touch(TouchPhase::Moved, 0, 50, 200);
    touch(TouchPhase::Ended, 0, 50, 200);
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(events.empty());  // the button's press was never the list's
    EXPECT_NEAR(list->getInnerContainerPosition().y, -200 + 30, 1e-3);
    // Lets the list come to rest, because a tap on a gliding list only stops it and would report
    // nothing.
    frames(300);
    // And the list takes new touches afterwards.
    touch(TouchPhase::Began, 0, 320, 350);
    touch(TouchPhase::Ended, 0, 320, 350);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(ListTest, ARowThatRemovesItselfLeavesTheListAndTheOthersMoveUp) {
    // Goes through the row and not through the list, so the list has to notice by itself that a
    // row has gone.
    list->getItem(0)->removeFromParent();
    // The next press lays the list out again: the old row 1 (touch disabled) is now at the top,
    // the old row 2 in the second place (y 200..300).
    touch(TouchPhase::Began, 0, 320, 250);
    touch(TouchPhase::Ended, 0, 320, 250);
    EXPECT_EQ(list->getItemCount(), 4u);
    EXPECT_EQ(events, (std::vector<std::string>{"press 1", "select 1"}));
    // Here the list does the removing, and the count is right at once, with no touch or frame in
    // between.
    list->removeChild(list->getItem(0));
    EXPECT_EQ(list->getItemCount(), 3u);
    list->removeAllChildren();
    EXPECT_EQ(list->getItemCount(), 0u);
    // An empty list keeps its container as large as the view, not at height 0.
    EXPECT_EQ(list->getInnerContainerSize(), (Size{640, 300}));
}

TEST_F(ListTest, OnlyRowsInsideTheViewAreDrawn) {
    // Rows 0..2 fill the view; row 3 only touches its bottom edge and row 4 lies below it.
    frames(1);
    EXPECT_EQ(renderer.drawnNames(), (std::vector<std::string>{"row0.png", "row1.png", "row2.png"}));
    // At the bottom the container sits at 0, so row 1 starts at screen y 400, just where the view
    // ends, and is left out.
    list->jumpToBottom();
    frames(1);
    EXPECT_EQ(renderer.drawnNames(), (std::vector<std::string>{"row2.png", "row3.png", "row4.png"}));
    // The view now shows 150..450 of the container: the lower half of row 0 (400..500), rows 1 and
    // 2 whole, and the upper half of row 3 (100..200).
    list->setInnerContainerPosition({0, -150});  // half rows at both ends
    frames(1);
    EXPECT_EQ(renderer.drawnNames(),
              (std::vector<std::string>{"row0.png", "row1.png", "row2.png", "row3.png"}));
}

TEST_F(ListTest, ARowTakenOutOfTheListIsDrawnAgainElsewhere) {
    frames(1);  // row 4 is culled now
    Node* row = list->getItem(4);
    // Keeps the row alive between leaving the list and joining the scene, when no parent holds it.
    row->retain();
    list->removeItem(4);
    scene->addChild(row);
    frames(1);
    const auto names = renderer.drawnNames();
    // Searches for the one name, since the rows still in the list are drawn too. A row that stayed
    // culled after leaving would be missing here.
    EXPECT_NE(std::find(names.begin(), names.end(), "row4.png"), names.end());
    row->release();
}

TEST_F(ListTest, ATapOnAGlidingListStopsItAndSelectsNothing) {
    touch(TouchPhase::Began, 0, 320, 150);
    touch(TouchPhase::Moved, 0, 320, 165);
    frames(1);
    touch(TouchPhase::Moved, 0, 320, 185);
    touch(TouchPhase::Ended, 0, 320, 185);  // a flick of 35 units in a frame: 2100 units a second
    frames(2);
    ASSERT_TRUE(list->isScrolling());
    // Drops the press that the flick itself reported, so the next check sees only the stopping
    // tap.
    events.clear();
    // Worked out from the current position because the list is moving: with the container at -100,
    // the middle of row 2 is at 250. For any position from -200 to 0 the result lies within the
    // view.
    const float gliding = 100 + list->getInnerContainerPosition().y + 250;  // row 2's middle
    touch(TouchPhase::Began, 1, 320, gliding);
    touch(TouchPhase::Ended, 1, 320, gliding);
    EXPECT_TRUE(events.empty());
    const float stopped = list->getInnerContainerPosition().y;
    frames(10);
    // Compared exactly, since a stopped list must not creep on even slightly over the ten frames.
    EXPECT_EQ(list->getInnerContainerPosition().y, stopped);
    EXPECT_FALSE(list->isScrolling());
    // Standing still now: a tap on the middle of row 2 (inner y 250) selects it.
    const float rowTwo = 100 + stopped + 250;
    touch(TouchPhase::Began, 2, 320, rowTwo);
    touch(TouchPhase::Ended, 2, 320, rowTwo);
    EXPECT_EQ(events, (std::vector<std::string>{"press 2", "select 2"}));
}
