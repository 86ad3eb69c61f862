// Touches timed on an input clock, as a window's are, between the frames of a fixed-step play
// whose frames read the song at moments of that clock the test sets: the play screen judges each
// at its own song position, the position the frame before read advanced by the time since that
// reading, no later than the frame that takes it up. The replay keeps those positions, and the
// play core alone (velnari-replay verify) and the play screen playing it back give the play's
// figures.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "PlayFixture.h"
#include "PlayHarness.h"
#include "ProgramRun.h"
#include "engine/Director.h"
#include "play/GameScene.h"
#include "play/KeyLanes.h"
#include "play/auto/AutoPlayer.h"
#include "replay/PlayResult.h"
#include "replay/ReplayReader.h"
#include "replay/ResultLine.h"
#include "shared/BridgeData.h"

namespace {

namespace fs = std::filesystem;
using playtest::PlayAssets;
using playtest::PlayHarness;

constexpr int kSong = 951;

std::string song() {
    return "{\"id\":" + std::to_string(kSong) +
           ",\"grp\":1,\"art\":1,\"title\":\"T\",\"artist\":\"A\",\"bpm\":\"100\"}";
}

// The play's frames, each reading the song at the input clock's moment the test gives it: the
// clock moves on by the frame's 1/60 s as the song does.
class ClockedPlay {
  public:
    explicit ClockedPlay(PlayHarness& harness) : harness_(harness) {
        engine::Director::instance().setInputClock([this] { return clockMs_; });
    }
    // One frame; the song position and the moment it was read.
    void step() {
        readAtMs_ = kClockStartMs + static_cast<uint64_t>((harness_.frames() + 1) * 1000 / 60);
        clockMs_ = readAtMs_;
        harness_.step();
    }
    // Frames until the song has reached `ms`.
    void stepTo(int64_t ms) {
        for (int i = 0; i < 60 * 30 && !(game()->isMusicStarted() && game()->getSequenceMs() >= ms); ++i) {
            step();
        }
    }
    GameScene* game() const { return harness_.game(); }
    // When the last frame read the song.
    uint64_t readAtMs() const { return readAtMs_; }

  private:
    static constexpr uint64_t kClockStartMs = 5'000'000;
    PlayHarness& harness_;
    uint64_t clockMs_ = kClockStartMs;
    uint64_t readAtMs_ = kClockStartMs;
};

// Each note's deviation by its lane (the chart has one note a lane).
std::map<int, double> deviationsByLane(const PlayCore& core) {
    std::map<int, double> byLane;
    for (size_t i = 0; i < core.notes().size(); ++i) {
        const auto& deviation = core.noteState(static_cast<int32_t>(i)).deviationMs;
        byLane[core.notes()[i].lane] = deviation.value_or(-9999);
    }
    return byLane;
}

std::string replayTool() {
    const char* build = std::getenv("VELNARI_BINARY_DIR");
    return (fs::path(build ? build : ".") / "tools" / "replay" / "velnari-replay").string();
}

// 100 BPM: a tap on lane 1 at 2400 ms; a chord on lanes 2 and 4 at 4800 ms. The lane 1 touch is
// timed past the next frame; the chord is played by a finger on lane 2 and the J key, 3 and 11 ms
// after a frame read the song, so in one frame's interval.
TEST(TimedTouches, AreJudgedAtTheirOwnMomentsAndReplayToTheSameFigures) {
    PlayAssets assets;
    assets.addSilentSong(kSong, 7000);
    assets.addChart(kSong, 1, "#BPM 100\n#00211:01\n#00312:01\n#00314:01\n");
    PlayHarness harness(assets.dir());
    KeyLanes::install(KeyLanes::defaults());
    harness.open(song(), 1, PlayHarness::Fingers::None);
    ClockedPlay play(harness);
    engine::Director& director = engine::Director::instance();
    const engine::Vec2 lane1 = AutoPlayer::lanePoint(1);
    const engine::Vec2 lane2 = AutoPlayer::lanePoint(2);

    EXPECT_FALSE(director.inputTimedFinely());  // not before the song
    play.stepTo(2390);
    ASSERT_NE(play.game(), nullptr);
    EXPECT_TRUE(director.inputTimedFinely());
    director.handleTouch(engine::TouchPhase::Began, 1, lane1.x, lane1.y, play.readAtMs() + 40);
    play.step();
    const int64_t lane1At = play.game()->getSequenceMs();  // held at the frame that took it up
    director.handleTouch(engine::TouchPhase::Ended, 1, lane1.x, lane1.y, play.readAtMs() + 5);
    play.step();

    play.stepTo(4790);
    const int64_t chordFrom = play.game()->getSequenceMs();
    director.handleTouch(engine::TouchPhase::Began, 2, lane2.x, lane2.y, play.readAtMs() + 3);
    director.handleKeyEvent("J", true, false, play.readAtMs() + 11);
    play.step();
    ASSERT_GE(play.game()->getSequenceMs(), chordFrom + 11);
    play.step();
    director.handleTouch(engine::TouchPhase::Ended, 2, lane2.x, lane2.y, play.readAtMs() + 1);
    director.handleKeyEvent("J", false, false, play.readAtMs() + 2);
    ASSERT_TRUE(harness.runToResult());
    EXPECT_FALSE(director.inputTimedFinely());  // the play's judging is over

    const std::map<int, double> deviations = deviationsByLane(play.game()->getPlayCore());
    EXPECT_EQ(deviations.at(1), static_cast<double>(lane1At - 2400));
    EXPECT_EQ(deviations.at(2), static_cast<double>(chordFrom + 3 - 4800));
    EXPECT_EQ(deviations.at(4), static_cast<double>(chordFrom + 11 - 4800));
    const PlayResult played = BridgeData::sharedData()->getCurrentResult();
    EXPECT_EQ(played.perfect, 3);
    const std::string line = ResultLine::format(played);

    // The replay has the moments of the chord's presses, the play core alone gives its figures.
    const std::string replay = BridgeData::sharedData()->getPlayReplay();
    const ReplayRead read = ReplayReader::read(replay);
    ASSERT_TRUE(read.replay) << read.error;
    int ownPositions = 0;
    for (const ReplayFrame& frame : read.replay->frames) {
        for (const ReplayTouch& touch : frame.touches) {
            ownPositions += touch.ownPosition ? 1 : 0;
        }
    }
    EXPECT_GE(ownPositions, 2);
    const std::string file = assets.writeFile("work/timed.vrp", replay);
    const std::string chart = (assets.dir() / "note" / (std::to_string(kSong) + "-1.bms")).string();
    const testsupport::ProgramRun verified = testsupport::runProgram(replayTool() + " verify " + file + " " +
                                                                     chart + " --expect '" + line + "' 2>&1");
    EXPECT_EQ(verified.status, 0) << line << "\n" << verified.output;

    PlayHarness playback(assets.dir());
    playback.watchNext(replay);
    playback.open(song(), 1, PlayHarness::Fingers::None);
    ASSERT_TRUE(playback.runToResult());
    PlayResult watched = BridgeData::sharedData()->getCurrentResult();
    watched.replayed = false;
    EXPECT_EQ(ResultLine::format(watched), line);
    EXPECT_EQ(deviationsByLane(playback.game()->getPlayCore()), deviations);
}

}  // namespace
