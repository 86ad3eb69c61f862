/*
 * Opens the panels around the play as real nodes, presses their buttons by touch or by direct
 * call, and checks what that leaves behind: label texts, the shared BridgeData, the state of the
 * sound players and scene changes. PanelTest puts the shared settings back to known values, and
 * the fixtures derived from it add what one panel needs, up to a paused song for Pause. Motions
 * and timers advance in step, 60 frames to the second, so waits are written as frame counts.
 * Panels are reference counted: a test that looks at one after it has closed retains it first.
 */
#include <functional>
#include <string>
#include <vector>

#include "FieldFixture.h"
#include "engine/Action.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "kit/PanelParts.h"
#include "play/GameScene.h"
#include "play/panels/GameOption.h"
#include "play/panels/HardRelease.h"
#include "play/panels/HowToPlay.h"
#include "play/panels/MusicStart.h"
#include "play/panels/Pause.h"
#include "shared/BridgeData.h"
#include "shared/Vornix.h"
#include "shared/criadx2le.h"

namespace {

using fieldtest::countOf;
using fieldtest::findFirst;
using fieldtest::pictureOf;

// BridgeData is shared between tests, so the settings a panel reads or changes are set before each
// one: language 0 is Japanese, note speed 0 shows as 1.0.
class PanelTest : public fieldtest::FieldTest {
  protected:
    void SetUp() override {
        FieldTest::SetUp();
        addPanelPictures();
        bridge_ = BridgeData::sharedData();
        bridge_->setLanguage(0);
        bridge_->setNoteSpeed(0);
        bridge_->setNoteOffset(0);
    }

    // Presses the point of the window where a button is laid out.
    void tapAt(float x, float y) {
        // Began and Ended at one point with one touch id make a complete press. The step lets a
        // frame run before the caller looks at the outcome.
        engine::Director::instance().handleTouch(engine::TouchPhase::Began, 0, x, y);
        engine::Director::instance().handleTouch(engine::TouchPhase::Ended, 0, x, y);
        step();
    }

    BridgeData* bridge_ = nullptr;
};

// Options panel ------------------------------------------------------------------------------

class GameOptionTest : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        // The help that covers the first options panel ever shown has its own test.
        userDefaults().setBoolForKey("howToOnce", true);
    }
    GameOption* open() {
        GameOption* options = GameOption::create(nullptr);
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_NE(options, nullptr);
        scene()->addChild(options, 5);
        step();
        return options;
    }
    // The arrows of a row at y = H - rowDepth: lower at W/2 + 101, raise at W/2 + 241.
    void press(float rowDepth, bool raise, int times = 1) {
        for (int i = 0; i < times; ++i) {
            // The arrows are at x = 421 and x = 561; the speed row, at depth 168, is pressed at y
            // = 968. Each pass is a whole tap with its own frame.
            tapAt(320 + (raise ? 241.0f : 101.0f), 1136 - rowDepth);
        }
    }
    static constexpr float kSpeedRow = 168;
    static constexpr float kTimingRow = 276;
    static constexpr float kResetRow = 384;
};

// The speed text is 1.0 plus a tenth for each step, from -5 (0.5) to 30 (4.0). The offset text is
// the number itself, with a plus sign above zero, from -10 to +15. The cases stand on each end of
// both ranges and one step beyond it.
TEST_F(GameOptionTest, SpeedAndOffsetTextsCoverTheirRangesOnly) {
    struct Case {
        int n;
        const char* speed;
        const char* offset;
    };
    for (const Case c : {Case{-11, "", ""},
                         {-10, "", "-10"},
                         {-6, "", "-6"},
                         {-5, "0.5", "-5"},
                         {-1, "0.9", "-1"},
                         {0, "1.0", "0"},
                         {1, "1.1", "+1"},
                         {10, "2.0", "+10"},
                         {15, "2.5", "+15"},
                         {16, "2.6", ""},
                         {29, "3.9", ""},
                         {30, "4.0", ""},
                         {31, "", ""}}) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Vornix::speedStr(c.n), c.speed);
        EXPECT_EQ(GameOption::offsetStr(c.n), c.offset);
    }
}

// The presses beyond an end are the point: from -4, three presses down reach -5 and stay there.
// The stored number and the label are compared separately, since both must stop.
TEST_F(GameOptionTest, TheSpeedArrowsStepAndStopAtTheEnds) {
    struct Case {
        int from;
        bool raise;
        int presses;
        int to;
        const char* shown;
    };
    for (const Case c : {Case{0, true, 10, 10, "2.0"},
                         {-5, false, 1, -5, "0.5"},
                         {-4, false, 3, -5, "0.5"},
                         {30, true, 1, 30, "4.0"},
                         {29, true, 2, 30, "4.0"},
                         {3, false, 2, 1, "1.1"}}) {
        SCOPED_TRACE(::testing::Message() << c.from << (c.raise ? " up " : " down ") << c.presses);
        bridge_->setNoteSpeed(c.from);
        GameOption* options = open();
        press(kSpeedRow, c.raise, c.presses);
        EXPECT_EQ(bridge_->getNoteSpeed(), c.to);
        EXPECT_EQ(options->getSpeedLabel()->getString(), c.shown);
        // The scene holds the panel until it is removed; left in place, it would still be there
        // for the next case's taps.
        options->removeFromParent();
    }
}

// Two cases meet zero: from 1, two presses down pass through 0 to -1, and from -10, ten presses up
// end on a 0 without a sign.
TEST_F(GameOptionTest, TheTimingArrowsStepAndStopAtTheEnds) {
    struct Case {
        int from;
        bool raise;
        int presses;
        int to;
        const char* shown;
    };
    for (const Case c : {Case{0, true, 1, 1, "+1"},
                         {14, true, 3, 15, "+15"},
                         {-9, false, 2, -10, "-10"},
                         {1, false, 2, -1, "-1"},
                         {-10, true, 10, 0, "0"}}) {
        SCOPED_TRACE(::testing::Message() << c.from << (c.raise ? " up " : " down ") << c.presses);
        bridge_->setNoteOffset(c.from);
        GameOption* options = open();
        press(kTimingRow, c.raise, c.presses);
        EXPECT_EQ(bridge_->getNoteOffset(), c.to);
        EXPECT_EQ(options->getOffsetLabel()->getString(), c.shown);
        options->removeFromParent();
    }
}

// The label is the song's tempo times the speed factor, as a whole number: 150 x 2.0 = 300, then
// 150 x 1.9 = 285 after one press down. The new tempo meets the same factor, and 133.33 x 1.9 =
// 253.3 shows as 253.
TEST_F(GameOptionTest, TheTempoLabelShowsTheScrollTempo) {
    bridge_->setNoteSpeed(10);
    GameOption* options = open();
    options->setBpm(150);
    EXPECT_EQ(options->getTempoLabel()->getString(), "(300)");
    press(kSpeedRow, false);
    EXPECT_EQ(options->getTempoLabel()->getString(), "(285)");
    options->setBpm(133.33f);
    EXPECT_EQ(options->getTempoLabel()->getString(), "(253)");
}

TEST_F(GameOptionTest, ResetRestoresBothSettings) {
    bridge_->setNoteSpeed(12);
    bridge_->setNoteOffset(-7);
    GameOption* options = open();
    options->setBpm(120);
    // The reset button is at x = 491, midway between the two arrows, and y = 752.
    tapAt(320 + 171, 1136 - kResetRow);
    EXPECT_EQ(bridge_->getNoteSpeed(), 0);
    EXPECT_EQ(bridge_->getNoteOffset(), 0);
    EXPECT_EQ(options->getSpeedLabel()->getString(), "1.0");
    EXPECT_EQ(options->getOffsetLabel()->getString(), "0");
    // The tempo label must follow the reset too: at speed 12 the factor was 2.2, which made it
    // 264.
    EXPECT_EQ(options->getTempoLabel()->getString(), "(120)");
}

// setGameStartMenu makes the menu a child of the panel, moves it to the origin and hides the close
// button. With the menu at (0, 0), the item's own (320, 48) is also its place on the screen, and
// so the point to tap.
TEST_F(GameOptionTest, AStartMenuTakesThePlaceOfTheCloseButton) {
    GameOption* options = open();
    ASSERT_NE(options->getCloseButton(), nullptr);
    EXPECT_TRUE(options->getCloseButton()->isVisible());
    bool started = false;
    engine::MenuItem* play = engine::MenuItemImage::create("res/button_common.png", "res/button_common.png",
                                                           [&](engine::Ref*) { started = true; });
    play->setPosition(320, 48);
    engine::Menu* menu = engine::Menu::create({play});
    options->setGameStartMenu(menu);
    EXPECT_FALSE(options->getCloseButton()->isVisible());
    EXPECT_EQ(menu->getParent(), options);
    EXPECT_EQ(menu->getPosition(), (engine::Vec2{0, 0}));
    tapAt(320, 48);
    EXPECT_TRUE(started);
    // The panel is still there until the play screen closes it.
    EXPECT_EQ(options->getParent(), scene());
    // Once the closing motion ends the panel leaves the scene, and the scene's reference goes with
    // it. Without this retain, getParent below could be called on a deleted object.
    options->retain();
    options->endOption();
    step(20);
    EXPECT_EQ(options->getParent(), nullptr);
    options->release();
}

// Help panel ---------------------------------------------------------------------------------

class HowToPlayTest : public PanelTest {};

// After the extra 2 at the start the list is a loop of twelve: 2 to 8, 1, 9, 10, 11, 1. The 26
// entries go round it twice and end on the 2 that opens a third round.
TEST_F(HowToPlayTest, TheHelpPanelRunsItsDemonstrationInOrder) {
    HowToPlay* help = HowToPlay::create();
    ASSERT_NE(help, nullptr);
    scene()->addChild(help, 20);
    // Each entry is shown for 0.56 s; the first step shows frame 2 twice.
    const std::vector<int> frames = {2, 2, 3, 4, 5, 6, 7, 8, 1, 9,  10, 11, 1,
                                     2, 3, 4, 5, 6, 7, 8, 1, 9, 10, 11, 1,  2};
    int stepped = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The middle of the entry's 0.56 s.
        const int target = static_cast<int>((0.28 + 0.56 * static_cast<double>(i)) * 60);
        step(target - stepped);
        stepped = target;
        SCOPED_TRACE(::testing::Message() << "entry " << i << " at frame " << target);
        EXPECT_EQ(help->getShownFrame(), frames[i]);
        EXPECT_EQ(pictureOf(help->getSlot()), "res/how/" + std::to_string(frames[i]) + ".png");
        EXPECT_EQ(help->getSlot()->getParent(), help);
    }
}

TEST_F(HowToPlayTest, ClosingTheHelpStopsTheDemonstration) {
    HowToPlay* help = HowToPlay::create();
    scene()->addChild(help, 20);
    help->retain();
    step(100);
    tapAt(320 - 272, 48);
    step(30);
    EXPECT_EQ(help->getParent(), nullptr);
    const int shown = help->getShownFrame();
    // Two seconds are more than three entries of 0.56 s, so a demonstration still running would
    // have moved on to another frame.
    step(120);
    EXPECT_EQ(help->getShownFrame(), shown);
    help->release();
}

// A screen beneath the panels that counts the touches it is offered.
class TouchCounter : public engine::Layer {
  public:
    static TouchCounter* create() { return engine::makeAutoreleased<TouchCounter>(); }
    bool init() override {
        // A layer hears touches once it has asked for them; without this the count would stay 0
        // whether or not a panel lay on top.
        listenTouchesAllAtOnce();
        return engine::Layer::init();
    }
    void onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event*) override {
        began += static_cast<int>(touches.size());
    }
    int began = 0;
};

TEST_F(PanelTest, PanelsKeepTouchesFromTheScreenBeneath) {
    TouchCounter* screen = TouchCounter::create();
    scene()->addChild(screen);
    tapAt(600, 1100);
    ASSERT_EQ(screen->began, 1);  // the screen hears touches while nothing covers it
    // Made one at a time: a panel nobody holds is gone at the end of the frame.
    const std::function<XTLayer*()> makers[] = {
        [] { return HowToPlay::create(); }, [] { return Pause::create(nullptr, 1); },
        [] { return GameOption::create(nullptr); }, [] { return HardRelease::create(nullptr); },
        [] { return MusicStart::create(); }};
    for (const auto& make : makers) {
        XTLayer* panel = make();
        ASSERT_NE(panel, nullptr);
        screen->addChild(panel, 20);
        step();
        tapAt(600, 1100);  // on the dimmer, away from every button
        tapAt(20, 600);
        EXPECT_EQ(screen->began, 1);
        // Left in place, this panel would go on catching touches, and the next one would pass
        // without doing anything.
        panel->removeFromParent();
    }
}

TEST_F(HowToPlayTest, TheHelpKeepsItsTimingWithoutPictures) {
    std::filesystem::remove_all(content_ / "res");
    engine::Director::instance().getTextureCache().clear();
    HowToPlay* help = HowToPlay::create();
    ASSERT_NE(help, nullptr);
    scene()->addChild(help, 20);
    // 1.4 s is the middle of the third entry, which lasts from 1.12 to 1.68 s, so a frame more or
    // less does not matter.
    step(static_cast<int>(1.4 * 60));  // into the third entry
    EXPECT_EQ(help->getShownFrame(), 3);
}

TEST_F(GameOptionTest, TheFirstOptionsPanelEverShownOpensTheHelpOnce) {
    // SetUp marked the help as seen; removing the key brings back the state before any options
    // panel was shown. Opening the first panel must set it again, which keeps the help off the
    // second.
    userDefaults().removeKey("howToOnce");
    GameOption* first = open();
    HowToPlay* help = findFirst<HowToPlay>(first);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->getParent(), first);
    EXPECT_EQ(help->getLocalZOrder(), 20);
    EXPECT_TRUE(userDefaults().getBoolForKey("howToOnce", false));
    step(20);  // the silent opening motion: 0.3 s up from (0, -50), fading in
    EXPECT_EQ(help->getPosition(), (engine::Vec2{0, 0}));
    EXPECT_EQ(help->getOpacity(), 255);
    first->removeFromParent();

    GameOption* second = open();
    EXPECT_EQ(countOf<HowToPlay>(second), 0);
}

// Count-in --------------------------------------------------------------------------------------

class MusicStartTest : public PanelTest {
  protected:
    // Group and art number name the artwork file: 3 and 2 give 3_2f. Call this before
    // MusicStart::create, which has already settled on a picture when it returns.
    void selectSong(int group, int art) {
        engine::VariantMap song;
        song["id"] = 1;
        song["grp"] = group;
        song["art"] = art;
        song["bpm"] = "120";
        song["title"] = "Test";
        bridge_->setSelectMusic(song);
    }
};

TEST_F(MusicStartTest, ShowsThePngArtworkElseTheJpg) {
    struct Case {
        bool png;
        bool jpg;
        const char* shown;
    };
    for (const Case c : {Case{true, false, "res/artwork/3_2f.png"},
                         {false, true, "res/artwork/3_2f.jpg"},
                         {true, true, "res/artwork/3_2f.png"},
                         {false, false, ""}}) {
        SCOPED_TRACE(c.shown);
        std::filesystem::remove_all(content_ / "res/artwork");
        engine::Director::instance().getTextureCache().clear();
        engine::FileUtils::instance().purgeCachedEntries();  // the pictures change between cases
        if (c.png) {
            addPicture("res/artwork/3_2f.png", 400, 400);
        }
        if (c.jpg) {
            addPicture("res/artwork/3_2f.jpg", 400, 400);  // the test backend reads pictures by content
        }
        selectSong(3, 2);
        // This panel is not added to a scene. No frame is stepped inside the loop, so the
        // autoreleased object is still there for the checks.
        MusicStart* start = MusicStart::create();
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->hasArtwork(), c.png || c.jpg);
        std::string shown;
        for (engine::Node* child : start->getChildren()) {
            // A match at position 0 is a prefix test; it passes over the panel's other pictures.
            if (pictureOf(child).rfind("res/artwork/", 0) == 0) {
                shown = pictureOf(child);
            }
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(MusicStartTest, FadesIntoThePlayScreenOnceAfterItsWait) {
    selectSong(1, 1);
    MusicStart* start = MusicStart::create();
    ASSERT_NE(start, nullptr);
    // Opacity and position give the opening motion its start, transparent and 50 below its place;
    // popUp then brings the panel up.
    start->setOpacity(0);
    start->setPosition(0, -50);
    scene()->addChild(start, 20);
    start->runAction(start->popUp());
    engine::Director& director = engine::Director::instance();
    // The Director is shared, so changes are counted from here and not from zero.
    const uint64_t changes = director.getSceneChangeCount();

    step(90);  // 1.5 s: still counting in
    EXPECT_FALSE(start->hasLeft());
    EXPECT_FALSE(director.isInTransition());
    // Together with the 90 frames before, this brackets the wait: it must end after frame 90 and
    // no later than frame 102.
    step(12);  // 1.7 s
    EXPECT_TRUE(start->hasLeft());
    EXPECT_TRUE(director.isInTransition());
    // The fade of 1.2 s, then the play screen runs; nothing asks for another change.
    step(90);
    EXPECT_EQ(director.getSceneChangeCount(), changes + 1);
    EXPECT_FALSE(director.isInTransition());
    EXPECT_EQ(countOf<GameScene>(director.getRunningScene()), 1);
    // Over three seconds more, longer than the wait itself, so a count-in that fired twice would
    // show up as another change.
    step(200);
    EXPECT_EQ(director.getSceneChangeCount(), changes + 1);
}

// Pause -----------------------------------------------------------------------------------------

class PauseTest : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        // Each field gets a value unlike its cleared state, for example difficulty 2 where quit
        // leaves 1, so a field that is not cleared is noticed.
        PlayResult& result = bridge_->getCurrentResult();
        result.songId = 12;
        result.difficulty = 2;
        result.clearState = 3;
        result.score = 456789;
        result.rank = 4;
        result.perfect = 10;
        result.great = 9;
        result.good = 8;
        result.miss = 7;
        result.maxChain = 6;
        result.judgeTotal = 55;
        result.noteCount = 40;
        result.noResult = true;
        // The effect bank in slots 1 to 3 and a song in slot 0, playing and then paused as the
        // pause button leaves it.
        startSound();
        for (int slot = 1; slot <= 3; ++slot) {
            criadx2le::releaseAcbFile(slot);
            ASSERT_TRUE(criadx2le::loadAcbFile(slot, "sound/se.acb", "sound/se.awb"));
        }
        criadx2le::releaseAcbFile(terms::kSongPlayer);
        ASSERT_TRUE(criadx2le::loadAcbFile(terms::kSongPlayer, "cue/12.acb", "cue/12.awb"));
        song_ = criadx2le::playCueById(terms::kSongPlayer, terms::kSongCue);
        oldMusic_ = criadx2le::playCueById(terms::kMusicPlayer, terms::kCueTitleMusic);
        bridge_->setMusicPlaybackId(oldMusic_);
        advanceSound();
        // Makes sure the pause on the next line falls on a song that is really playing.
        ASSERT_EQ(criadx2le::getStatus(song_), terms::kStatusPlaying);
        criadx2le::pause(terms::kSongPlayer, 1);

        // Takes the part of the play screen. The panel has to be its child, because leaving
        // through the panel also cancels what this layer has pending.
        screen_ = engine::Layer::create();
        scene()->addChild(screen_);
        pause_ = Pause::create([this] { ++resumed_; }, static_cast<int>(song_));
        ASSERT_NE(pause_, nullptr);
        screen_->addChild(pause_, 50);
        step();
    }

    // Song and difficulty are left to the caller because the two ways out differ: retry keeps 12
    // and 2, quit goes back to 0 and 1.
    static void expectClearedExceptSong(const PlayResult& result) {
        EXPECT_EQ(result.clearState, 0);
        EXPECT_EQ(result.score, 0u);
        EXPECT_EQ(result.rank, 0);
        EXPECT_EQ(result.perfect + result.great + result.good + result.miss, 0);
        EXPECT_EQ(result.maxChain, 0);
        EXPECT_EQ(result.judgeTotal, 0);
        EXPECT_EQ(result.noteCount, 0);
        EXPECT_FALSE(result.noResult);
    }

    void TearDown() override {
        // Playback stops before the banks are released. The pause was set on the player and not on
        // one playback, so it is lifted here to keep it from reaching the next test's song.
        criadx2le::stopAll();
        for (int slot = 0; slot <= 3; ++slot) {
            criadx2le::releaseAcbFile(slot);
        }
        criadx2le::pause(terms::kSongPlayer, 0);
        PanelTest::TearDown();
    }

    engine::Layer* screen_ = nullptr;
    Pause* pause_ = nullptr;
    int resumed_ = 0;
    uint32_t song_ = 0;
    uint32_t oldMusic_ = 0;
};

TEST_F(PauseTest, ResumeCallsThePlayBackAndClosesThePanel) {
    // The tap closes the panel and the scene lets it go, yet the direct calls below still use it.
    pause_->retain();
    tap(pause_->getResumeButton());
    step();
    EXPECT_EQ(resumed_, 1);
    // Resuming the song is the play screen's; the panel leaves the song alone.
    EXPECT_EQ(criadx2le::getStatus(song_), terms::kStatusPlaying);
    EXPECT_TRUE(criadx2le::alreadyLoadAcbFile(terms::kSongPlayer));
    EXPECT_EQ(pause_->getParent(), nullptr);
    // A second press in the same frame as the first changes nothing more.
    pause_->resumePressed(pause_->getResumeButton());
    // Called past the touch handling, so what is tested is the panel's own refusal of a second
    // choice.
    pause_->retryPressed(pause_->getRetryButton());
    EXPECT_EQ(resumed_, 1);
    EXPECT_FALSE(engine::Director::instance().isInTransition());
    pause_->release();
}

TEST_F(PauseTest, RetryClearsTheResultButKeepsTheSongAndStartsAFreshPlay) {
    const unsigned music = bridge_->getMusicPlaybackId();
    tap(pause_->getRetryButton());
    advanceSound();
    EXPECT_EQ(criadx2le::getStatus(song_), terms::kStatusRemoved);
    // The menu music plays on; the new play screen reloads the song bank itself.
    EXPECT_EQ(criadx2le::getStatus(music), terms::kStatusPlaying);
    const PlayResult& result = bridge_->getCurrentResult();
    EXPECT_EQ(result.songId, 12);
    EXPECT_EQ(result.difficulty, 2);
    expectClearedExceptSong(result);
    step();
    EXPECT_TRUE(engine::Director::instance().isInTransition());
    // Quit and resume after retry do nothing: no menu music, no resume.
    pause_->quitPressed(pause_->getQuitButton());
    pause_->resumePressed(pause_->getResumeButton());
    // Quit would have stored a new music id and set the song id to 0; both still hold their values
    // from before the press.
    EXPECT_EQ(bridge_->getMusicPlaybackId(), music);
    EXPECT_EQ(bridge_->getCurrentResult().songId, 12);
    EXPECT_EQ(resumed_, 0);
    step(120);
    EXPECT_EQ(countOf<GameScene>(engine::Director::instance().getRunningScene()), 1);
}

TEST_F(PauseTest, QuitClearsTheResultAndTheSong) {
    tap(pause_->getQuitButton());
    const PlayResult& result = bridge_->getCurrentResult();
    EXPECT_EQ(result.songId, 0);
    EXPECT_EQ(result.difficulty, 1);
    expectClearedExceptSong(result);
    advanceSound();
    EXPECT_FALSE(criadx2le::alreadyLoadAcbFile(terms::kSongPlayer));
    EXPECT_EQ(criadx2le::getStatus(song_), terms::kStatusRemoved);
    // The title music gives way to the menu music, whose id the hand-over state keeps.
    EXPECT_EQ(criadx2le::getStatus(oldMusic_), terms::kStatusRemoved);
    EXPECT_NE(bridge_->getMusicPlaybackId(), oldMusic_);
    EXPECT_EQ(criadx2le::getStatus(bridge_->getMusicPlaybackId()), terms::kStatusPlaying);
    step();
    EXPECT_TRUE(engine::Director::instance().isInTransition());
    pause_->retryPressed(pause_->getRetryButton());
    EXPECT_EQ(bridge_->getCurrentResult().songId, 0);
}

TEST_F(PauseTest, LeavingCancelsAHandOverThatThePlayScreenHadPending) {
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "retry");
        bool handedOver = false;
        bool timerFired = false;
        // The hand-over is set up in both forms, as an action and as a named timer, each due after
        // 1.2 s or 72 frames. The press comes about 10 frames in, and the 150 frames after it run
        // well past that time.
        screen_->runAction(engine::Sequence::create(
            {engine::DelayTime::create(1.2f), engine::CallFunc::create([&] { handedOver = true; })}));
        screen_->scheduleOnce([&](float) { timerFired = true; }, 1.2f, "handOver");
        step(10);
        pause_->retain();
        tap(quit ? pause_->getQuitButton() : pause_->getRetryButton());
        step(150);
        EXPECT_FALSE(handedOver);
        EXPECT_FALSE(timerFired);
        // A fresh screen and panel for the other way out.
        pause_->release();
        screen_ = engine::Layer::create();
        // The first way out has replaced the fixture's scene, so the new screen goes into the one
        // running now.
        engine::Director::instance().getRunningScene()->addChild(screen_);
        pause_ = Pause::create(nullptr, static_cast<int>(song_));
        screen_->addChild(pause_, 50);
        step();
    }
}

TEST_F(PauseTest, ButtonsStayWithoutThePanelPicture) {
    std::filesystem::remove(content_ / "res/popup_common01.png");
    engine::Director::instance().getTextureCache().clear();
    Pause* bare = Pause::create(nullptr, 1);
    ASSERT_NE(bare, nullptr);
    scene()->addChild(bare, 60);
    step();
    const engine::Size button = bare->getRetryButton()->getContentSize();
    // Half the content size is the button's middle whatever its anchor. The two buttons stand 113
    // to either side of the centre of the 640 x 1136 screen, at x = 207 and x = 433, even without
    // the picture behind them.
    EXPECT_EQ(bare->getRetryButton()->convertToWorldSpace({button.width / 2, button.height / 2}),
              (engine::Vec2{320 - 113, 568}));
    EXPECT_EQ(bare->getQuitButton()->convertToWorldSpace({button.width / 2, button.height / 2}),
              (engine::Vec2{320 + 113, 568}));
    tap(bare->getResumeButton());  // no resume action given: the panel just closes
    step();
    EXPECT_EQ(countOf<Pause>(scene()), 1);  // only the panel of the fixture is left
}

TEST_F(PauseTest, TextsFollowTheLanguage) {
    EXPECT_EQ(PanelParts::captionOf(pause_->getRetryButton())->getString(), "リトライ");
    EXPECT_EQ(PanelParts::captionOf(pause_->getQuitButton())->getString(), "やめる");
    bridge_->setLanguage(1);
    // The captions are chosen when a panel is built, so the switch needs a new one. It has no
    // parent and lives until the frame ends, which is long enough as nothing steps here.
    Pause* english = Pause::create(nullptr, 1);
    EXPECT_EQ(PanelParts::captionOf(english->getRetryButton())->getString(), "Retry");
    EXPECT_EQ(PanelParts::captionOf(english->getQuitButton())->getString(), "Quit");
}

// Hard mode notice -------------------------------------------------------------------------------

class HardReleaseTest : public PanelTest {};

TEST_F(HardReleaseTest, TheHardNoticeNamesTheSongInEitherLanguage) {
    EXPECT_EQ(HardRelease::message("Skyline", 1), "Hard mode has been added for\nSkyline.");
    EXPECT_EQ(HardRelease::message("Skyline", 0), "Skyline に\nHard モードが追加されました。");
    engine::VariantMap song;
    song["title"] = "青い鳥";
    bridge_->setSelectMusic(song);
    bridge_->setLanguage(1);
    HardRelease* notice = HardRelease::create(nullptr);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->getMessageLabel()->getString(), "Hard mode has been added for\n青い鳥.");
    EXPECT_FLOAT_EQ(notice->getMessageLabel()->getLineHeight(), 39);
    // Anchored at its top middle, the text keeps its upper edge in place and grows downward with
    // more lines.
    EXPECT_EQ(notice->getMessageLabel()->getAnchorPoint(), (engine::Vec2{0.5f, 1}));
}

TEST_F(HardReleaseTest, OkOnTheHardNoticeCallsBackOnceAndCloses) {
    int calls = 0;
    HardRelease* seen = nullptr;
    HardRelease* notice = HardRelease::create([&](HardRelease* panel) {
        ++calls;
        seen = panel;
    });
    ASSERT_NE(notice, nullptr);
    notice->setOpacity(0);
    notice->setPosition(0, -50);
    scene()->addChild(notice, 50);
    notice->runAction(notice->popUp());
    notice->retain();
    step(20);
    // The OK button on the panel, 132 below its centre.
    const engine::Size size = notice->getOkButton()->getContentSize();
    EXPECT_EQ(notice->getOkButton()->convertToWorldSpace({size.width / 2, size.height / 2}),
              (engine::Vec2{320, 568 - 132}));
    tap(notice->getOkButton());
    // This second tap comes before the closing motion has been given its frames; the callback must
    // not run again, neither now nor during the 20 frames that follow.
    tap(notice->getOkButton());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, notice);
    step(20);
    EXPECT_EQ(notice->getParent(), nullptr);
    EXPECT_EQ(calls, 1);
    notice->release();
}

}  // namespace
