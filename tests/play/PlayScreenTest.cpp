// The play screen driven in this process, frame by frame, as the headless game drives it.
#include <gtest/gtest.h>

#include <vector>

#include "NodeFinder.h"
#include "PlayHarness.h"
#include "charts/Bar.h"
#include "charts/Note.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/UserDefault.h"
#include "play/GameScene.h"
#include "play/panels/HowToPlay.h"
#include "play/panels/Pause.h"
#include "shared/GameTerms.h"

namespace {

using playtest::PlayAssets;
using playtest::PlayHarness;
using testsupport::findFirst;

std::string song(int id, const char* bpm) {
    return "{\"id\":" + std::to_string(id) +
           ",\"grp\":1,\"art\":1,\"title\":\"T\",\"artist\":\"A\",\"artist_e\":\"A\",\"bpm\":\"" + bpm +
           "\"}";
}

bool hasLabel(engine::Node* root, const std::string& text) {
    if (!root) {
        return false;
    }
    if (auto* l = dynamic_cast<engine::Label*>(root); l && l->getString() == text) {
        return true;
    }
    for (engine::Node* c : root->getChildren()) {
        if (hasLabel(c, text)) {
            return true;
        }
    }
    return false;
}

class PlayScreen : public testing::Test {
  protected:
    void tap(PlayHarness& h, engine::Vec2 p) {
        engine::Director::instance().handleTouch(engine::TouchPhase::Began, 7, p.x, p.y);
        h.step();
        engine::Director::instance().handleTouch(engine::TouchPhase::Ended, 7, p.x, p.y);
        h.step();
    }
    void pauseAndResume(int id, const std::function<void(PlayHarness&)>& pause,
                        const std::function<void(PlayHarness&)>& resume);
    void stepUntil(PlayHarness& h, const std::function<bool()>& done, int maxFrames = 60 * 60) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            h.step();
        }
        ASSERT_TRUE(done());
    }
    PlayAssets assets;
};

// Pauses a play between its two notes, waits two seconds and resumes it, pausing and resuming as
// the two functions do: the song goes on from where it stopped and the play is still perfect.
void PlayScreen::pauseAndResume(int id, const std::function<void(PlayHarness&)>& pause,
                                const std::function<void(PlayHarness&)>& resume) {
    assets.addSilentSong(id, 8000);
    assets.addChart(id, 1, "#BPM 100\n#00213:01\n#00313:01\n");
    PlayHarness h(assets.dir());
    h.open(song(id, "100"), 1, PlayHarness::Fingers::Autoplay);
    GameScene* game = h.game();
    stepUntil(h, [&] { return game->getNowCount() >= 12000; });  // 3000 ms, between the notes
    pause(h);
    ASSERT_FALSE(game->isRunning());
    ASSERT_NE(findFirst<Pause>(game), nullptr);
    const int64_t count = game->getNowCount();
    const int64_t position = game->getSequenceMs();
    for (int i = 0; i < 120; ++i) {
        h.step();
    }
    EXPECT_EQ(game->getNowCount(), count);
    EXPECT_EQ(game->getSequenceMs(), position);
    resume(h);
    EXPECT_TRUE(game->isRunning());
    // The song goes on from where it stopped: at most the two frames of a tap since the resume.
    EXPECT_GE(game->getSequenceMs(), position);
    EXPECT_LE(game->getSequenceMs(), position + 34);
    h.step();
    h.step();
    EXPECT_GT(game->getSequenceMs(), position);
    EXPECT_EQ(findFirst<Pause>(game), nullptr);  // the panel took itself away
    ASSERT_TRUE(h.runToResult());
    EXPECT_EQ(h.result().score, 1000000);
}

TEST_F(PlayScreen, PauseAndResumeGoOnAtTheSameCount) {
    pauseAndResume(
        921,
        [this](PlayHarness& h) {
            tap(h, {640.0f / 2 - 275, 1136 - 45});
        },
        [this](PlayHarness& h) {
            tap(h, {640.0f / 2 - 272, 48});
        });  // resume
}

// Escape is the pause button in a play and the resume button on the pause panel.
TEST_F(PlayScreen, EscapePausesAndResumes) {
    const auto escape = [](PlayHarness&) {
        engine::Director::instance().handleKeyEvent("Escape", true, false);
        engine::Director::instance().handleKeyEvent("Escape", false, false);
    };
    pauseAndResume(932, escape, escape);
}

// Enter is the options panel's Play; the help panel over it is closed by Escape and, while it is
// shown, Enter presses nothing beneath it. All within the second before the automation would
// press anything itself.
TEST_F(PlayScreen, EnterPressesPlayOnceEscapeHasClosedTheHelp) {
    assets.addSilentSong(933, 4000);
    assets.addChart(933, 1, "#BPM 100\n#00213:01\n");
    PlayHarness h(assets.dir());
    engine::UserDefault::instance().removeKey("howToOnce");
    h.open(song(933, "100"), 1, PlayHarness::Fingers::Autoplay);
    GameScene* game = h.game();
    for (int i = 0; i < 30; ++i) {
        h.step();
    }
    ASSERT_NE(findFirst<HowToPlay>(game), nullptr);
    engine::Director::instance().handleKeyEvent("Return", true, false);
    EXPECT_FALSE(game->isPlayStarted());
    engine::Director::instance().handleKeyEvent("Escape", true, false);
    for (int i = 0; i < 20; ++i) {
        h.step();  // the help panel slides away in 0.3 s
    }
    EXPECT_EQ(findFirst<HowToPlay>(game), nullptr);
    EXPECT_FALSE(game->isPlayStarted());
    engine::Director::instance().handleKeyEvent("Return", true, false);
    EXPECT_TRUE(game->isPlayStarted());
    ASSERT_TRUE(h.runToResult());
    EXPECT_EQ(h.result().score, 1000000);
}

// A note at 2400 ms (100 BPM) in a song of 3000 ms: options until Play, the lead-in for 2 s, the
// play until the note has ended, the ending until the song is over and 500 ms more, then the
// finishing 1.2 s until the hand-over; a pause in the middle and the phase the pause left.
TEST_F(PlayScreen, PhasesFollowEachOtherInOrder) {
    using Phase = GameScene::Phase;
    assets.addSilentSong(929, 3000);
    assets.addChart(929, 1, "#BPM 100\n#00213:01\n");
    PlayHarness h(assets.dir());
    h.open(song(929, "100"), 1, PlayHarness::Fingers::Autoplay);
    GameScene* game = h.game();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->phase(), Phase::Options);
    std::vector<Phase> seen{Phase::Options};
    bool paused = false;
    for (int i = 0; i < 60 * 60 && !h.handedOver(); ++i) {
        h.step();
        if (!paused && game->phase() == Phase::Playing && game->getSequenceMs() >= 1000) {
            tap(h, {640.0f / 2 - 275, 1136 - 45});  // pause
            EXPECT_EQ(game->phase(), Phase::Paused);
            seen.push_back(game->phase());
            tap(h, {640.0f / 2 - 272, 48});  // resume
            paused = true;
        }
        if (game->phase() != seen.back()) {
            seen.push_back(game->phase());
        }
    }
    ASSERT_TRUE(h.handedOver());
    EXPECT_EQ(seen, (std::vector<Phase>{Phase::Options, Phase::LeadIn, Phase::Playing, Phase::Paused,
                                        Phase::Playing, Phase::Ending, Phase::Finishing}));
}

TEST_F(PlayScreen, ARefusedRecordIsInTheRefusedPhase) {
    PlayHarness h(assets.dir());
    h.open("{\"id\":930,\"title\":\"T\",\"bpm\":\"0\"}", 1, PlayHarness::Fingers::None);
    ASSERT_NE(h.game(), nullptr);
    EXPECT_EQ(h.game()->phase(), GameScene::Phase::Refused);
}

TEST_F(PlayScreen, ThePauseButtonIsIgnoredOnceTheEndOfPlayIsShown) {
    assets.addSilentSong(922, 4000);
    assets.addChart(922, 1, "#BPM 100\n#00213:01\n");
    PlayHarness h(assets.dir());
    h.open(song(922, "100"), 1, PlayHarness::Fingers::Autoplay);
    GameScene* game = h.game();
    stepUntil(h, [&] { return game->isEndShown(); });
    ASSERT_FALSE(game->isFinishing());
    tap(h, {640.0f / 2 - 275, 1136 - 45});
    EXPECT_TRUE(game->isRunning());
    EXPECT_EQ(findFirst<Pause>(game), nullptr);
    ASSERT_TRUE(h.runToResult());
    EXPECT_EQ(h.result().score, 1000000);
}

// The end needs every note ended and the song finished, then 500 ms and 1.2 s. The 500 ms are
// counted in whole frames of 16.67 ms, each truncated (483, 466, ..., 7, -9): the 30th frame
// after the song has finished goes below 0; the hand-over follows 1.2 s (72 frames) later.
TEST_F(PlayScreen, TheEndWaitsForTheSongAfterTheLastNote) {
    assets.addSilentSong(923, 6000);
    assets.addChart(923, 1, "#BPM 100\n#00213:01\n");  // the only note at 2400 ms
    PlayHarness h(assets.dir());
    h.open(song(923, "100"), 1, PlayHarness::Fingers::Autoplay);
    GameScene* game = h.game();
    stepUntil(h, [&] { return game->isEndShown(); });
    EXPECT_LT(game->getSequenceMs(), 2500);  // shown as soon as the note has ended
    stepUntil(h, [&] { return game->getSequenceMs() >= 5900; });
    EXPECT_FALSE(game->isFinishing());
    stepUntil(h, [&] { return game->isFinishing(); });
    const int64_t finishedAt = h.frames();
    ASSERT_TRUE(h.runToResult());
    EXPECT_NEAR(static_cast<double>(h.frames() - finishedAt), 72.0, 2.0);
}

TEST_F(PlayScreen, TheEndWaitsForTheLastNoteAfterTheSong) {
    assets.addSilentSong(924, 3000);
    assets.addChart(924, 1, "#BPM 100\n#00213:01\n#00313:01\n");  // notes at 2400 and 4800 ms
    PlayHarness h(assets.dir());
    h.open(song(924, "100"), 1, PlayHarness::Fingers::Autoplay);
    GameScene* game = h.game();
    stepUntil(h, [&] { return game->getSequenceMs() >= 4700; });
    EXPECT_FALSE(game->isEndShown());
    EXPECT_FALSE(game->isFinishing());
    stepUntil(h, [&] { return game->isFinishing(); });
    // The last note ends at 4800 ms; 30 frames (500 ms) of waiting follow.
    EXPECT_GE(game->getSequenceMs(), 4800 + 483);
    EXPECT_LE(game->getSequenceMs(), 4800 + 534);
    ASSERT_TRUE(h.runToResult());
    EXPECT_EQ(h.result().score, 1000000);
}

TEST_F(PlayScreen, ASongWithoutItsBankSaysSoAndStillEnds) {
    assets.addChart(925, 1, "#BPM 100\n#00213:01\n");
    PlayHarness h(assets.dir());
    h.open(song(925, "100"), 1, PlayHarness::Fingers::None);
    EXPECT_TRUE(hasLabel(h.game(), "NO MUSIC"));
    ASSERT_TRUE(h.runToResult());
    EXPECT_EQ(h.result().miss, 1);
    EXPECT_TRUE(h.result().noResult);
}

TEST_F(PlayScreen, AMissingChartSaysNoNotes) {
    assets.addSilentSong(926, 2000);
    PlayHarness h(assets.dir());
    h.open(song(926, "100"), 1, PlayHarness::Fingers::None);
    stepUntil(h, [&] { return h.game()->isRunning(); });
    EXPECT_TRUE(hasLabel(h.game(), "NO NOTES"));
    EXPECT_FALSE(hasLabel(h.game(), "NO MUSIC"));
    ASSERT_TRUE(h.runToResult());
    EXPECT_EQ(h.result().clearState, 1);
    EXPECT_TRUE(h.result().noResult);
}

// Notes at count 0 are judged from the start of the lead-in: they must have their windows then.
TEST_F(PlayScreen, ANoteAtTheVeryStartIsNotMissedDuringTheLeadIn) {
    assets.addSilentSong(927, 3000);
    assets.addChart(927, 1, "#BPM 100\n#00113:01\n");  // bar 001 at count 0
    PlayHarness h(assets.dir());
    h.open(song(927, "100"), 1, PlayHarness::Fingers::Autoplay);
    GameScene* game = h.game();
    stepUntil(h, [&] { return game->isRunning(); });
    for (int i = 0; i < 100; ++i) {
        h.step();  // 1.67 s of lead-in
    }
    EXPECT_FALSE(game->isMusicStarted());
    EXPECT_EQ(h.result().miss, 0);
    ASSERT_TRUE(h.runToResult());
    EXPECT_EQ(h.result().perfect, 1);
}

}  // namespace

namespace {

TEST_F(PlayScreen, ARecordThatCannotBePlayedIsRefusedWithAWayBack) {
    PlayHarness h(assets.dir());
    h.open("{\"id\":928,\"title\":\"T\",\"bpm\":\"fast\"}", 1, PlayHarness::Fingers::None);
    GameScene* game = h.game();
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(game->isRefused());
    EXPECT_TRUE(hasLabel(game, "この曲はプレイできません。"));
    for (int i = 0; i < 120; ++i) {
        h.step();  // nothing starts: no options, no song, no play
    }
    EXPECT_FALSE(game->isRunning());
    EXPECT_FALSE(game->isMusicStarted());
    tap(h, {320, 48});  // back
    for (int i = 0; i < 120; ++i) {
        h.step();
    }
    EXPECT_EQ(h.game(), nullptr);  // the play screen has gone
}

}  // namespace

namespace {

// The windows follow the tempo in force: ±1000, 1100, 1200 counts at 100 BPM, ±1500, 1650, 1800
// at 150 BPM (250, 275 and 300 ms either way).
TEST_F(PlayScreen, GradesAtTheEdgesOfTheWindowsAtTwoTempos) {
    PlayHarness h(assets.dir());  // a renderer, so that notes can be made
    engine::RefPtr<Note> note(Note::create(1, 3, 9600, terms::kTap, 0, 4, 1.0f, 100.0f, 1, 0));
    ASSERT_TRUE(note);
    struct Case {
        int64_t offset;
        int grade;
    };
    for (const Case c : {Case{0, terms::kPerfect},
                         {-1000, terms::kPerfect},
                         {1000, terms::kPerfect},
                         {1001, terms::kGreat},
                         {-1100, terms::kGreat},
                         {1100, terms::kGreat},
                         {1101, terms::kGood},
                         {-1200, terms::kGood},
                         {1200, terms::kGood},
                         {1201, terms::kMiss},
                         {-1201, terms::kMiss}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(GameScene::gradeOf(*note, 9600 + c.offset), c.grade);
    }
    note->judgementChange(150.0f);
    for (const Case c : {Case{-1500, terms::kPerfect},
                         {1501, terms::kGreat},
                         {1650, terms::kGreat},
                         {-1651, terms::kGood},
                         {1800, terms::kGood},
                         {1801, terms::kMiss}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(GameScene::gradeOf(*note, 9600 + c.offset), c.grade);
    }
}

}  // namespace

namespace {

// The first options panel ever shown brings the help panel over it, which takes every touch:
// the automation closes it before it presses Play.
TEST_F(PlayScreen, TheHelpPanelIsClosedBeforePlayIsPressed) {
    assets.addSilentSong(929, 4000);
    assets.addChart(929, 1, "#BPM 100\n#00213:01\n");
    PlayHarness h(assets.dir());
    engine::UserDefault::instance().removeKey("howToOnce");
    h.open(song(929, "100"), 1, PlayHarness::Fingers::Autoplay);
    GameScene* game = h.game();
    for (int i = 0; i < 30; ++i) {
        h.step();
    }
    EXPECT_NE(findFirst<HowToPlay>(game), nullptr);
    EXPECT_FALSE(game->isPlayStarted());
    stepUntil(
        h, [&] { return game->isPlayStarted(); }, 180);
    EXPECT_EQ(findFirst<HowToPlay>(game), nullptr);
    ASSERT_TRUE(h.runToResult());
    EXPECT_EQ(h.result().score, 1000000);
}

}  // namespace

namespace {

TEST_F(PlayScreen, ANoteComesIntoViewOneBarAheadAndBarLinesStopWithTheLastNote) {
    assets.addSilentSong(930, 12000);
    // Notes at 19200 (4800 ms) and 38400 counts (9600 ms), bar lines every 9600 counts to bar 6.
    assets.addChart(930, 1, "#BPM 100\n#00313:01\n#00513:01\n#00600:00\n");
    PlayHarness h(assets.dir());
    h.open(song(930, "100"), 1, PlayHarness::Fingers::Autoplay);
    GameScene* game = h.game();
    stepUntil(h, [&] { return game->isPlayStarted(); });
    // A loaded play has made no note's sprite: each is made as it comes into view.
    EXPECT_EQ(game->chartNotes().size(), 2u);
    EXPECT_EQ(game->notesMade(), 0u);
    stepUntil(h, [&] { return game->getNowCount() >= 19200 - 9600 - 100; });
    EXPECT_EQ(game->notesMade(), 0u);
    stepUntil(h, [&] { return game->getNowCount() >= 19200 + 100; });
    ASSERT_EQ(game->getPlayCore().waiting().size(), 1u);  // the first has ended
    EXPECT_EQ(game->notesMade(), 1u);
    EXPECT_EQ(game->chartNotes()[1].endCount, 38400);
    stepUntil(h, [&] { return game->getNowCount() >= 38400 - 9600 - 100; });
    EXPECT_EQ(game->shownNote(1), nullptr);
    stepUntil(h, [&] { return game->getNowCount() >= 38400 - 9600; });  // one bar ahead at speed 1
    Note* far = game->shownNote(1);
    ASSERT_NE(far, nullptr);
    EXPECT_TRUE(far->getStart());
    EXPECT_TRUE(far->isVisible());
    EXPECT_EQ(game->notesMade(), 2u);
    stepUntil(h, [&] { return game->isEndShown(); });
    const std::vector<Bar*> bars = game->getBarList();
    ASSERT_FALSE(bars.empty());  // bar 6 at 48000 counts is still ahead
    const engine::Vec2 before = bars.back()->getPosition();
    for (int i = 0; i < 60; ++i) {
        h.step();
    }
    EXPECT_EQ(game->getBarList().size(), bars.size());
    EXPECT_EQ(bars.back()->getPosition(), before);
}

}  // namespace
