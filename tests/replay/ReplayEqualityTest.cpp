// Every packaged chart, played by the perfect player and by a script that misses, lets go of
// holds early and flicks: the play's result, the result of its replay played back through the
// play screen and the result of the replay re-simulated by the play core alone are one and the
// same RESULT line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <picojson.h>

#include "NodeFinder.h"
#include "PlayFixture.h"
#include "PlayHarness.h"
#include "ReplayTool.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "play/GameScene.h"
#include "play/panels/Pause.h"
#include "replay/ResultLine.h"
#include "shared/BridgeData.h"

namespace {

namespace fs = std::filesystem;
using playtest::PlayHarness;

fs::path assetsDir() {
    return fs::path(VELNARI_TEST_SOURCE_ROOT) / "assets";
}

// "ID-DIFF" of every packaged chart, in name order.
std::vector<std::string> packagedCharts() {
    std::vector<std::string> charts;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(assetsDir() / "note", ec)) {
        if (e.path().extension() == ".bms") {
            charts.push_back(e.path().stem().string());
        }
    }
    std::sort(charts.begin(), charts.end());
    return charts;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string songRecord(int id) {
    picojson::value root;
    picojson::parse(root, read(assetsDir() / "catalogue.json"));
    for (const picojson::value& song : root.get("songs").get<picojson::array>()) {
        if (static_cast<int>(song.get("id").get<double>()) == id) {
            return song.serialize();
        }
    }
    return {};
}

// Taps through the song across the lanes, off the beat more often than on it, every fourth an
// up flick and every seventh a press held for most of a second.
std::string missingScript() {
    std::ostringstream script;
    const float lanes[] = {74, 197, 320, 443, 566};
    for (int i = 0; i < 240; ++i) {
        const int at = 1000 + i * 650;
        const float x = lanes[i % 5];
        script << at << " began 3 " << x << " 241\n";
        if (i % 4 == 0) {
            script << at + 20 << " moved 3 " << x << " 271\n";
        }
        script << at + (i % 7 == 0 ? 600 : 40) << " ended 3 " << x << (i % 4 == 0 ? " 271\n" : " 241\n");
    }
    return script.str();
}

class ThreeWays : public testing::TestWithParam<std::string> {
  protected:
    void expectOneResult(PlayHarness::Fingers fingers, const std::string& script) {
        const std::string chart = GetParam();
        const int id = std::stoi(chart.substr(0, chart.find('-')));
        const int difficulty = std::stoi(chart.substr(chart.find('-') + 1));
        const std::string song = songRecord(id);
        ASSERT_FALSE(song.empty()) << "no song " << id << " in the catalogue";
        BridgeData* bridge = BridgeData::sharedData();

        PlayHarness harness(assetsDir());
        harness.open(song, difficulty, fingers, script);
        ASSERT_TRUE(harness.runToResult());
        const PlayResult& original = bridge->getCurrentResult();
        EXPECT_GT(original.noteCount, 0);
        if (fingers == PlayHarness::Fingers::Script) {
            // A play with hits and misses both, so that the figures are not all one way.
            EXPECT_GT(original.miss, 0);
            EXPECT_GT(original.perfect + original.great + original.good, 0);
        }
        const std::string played = ResultLine::format(original);
        const std::string replay = bridge->getPlayReplay();
        ASSERT_FALSE(replay.empty());

        PlayHarness playback(assetsDir());
        playback.watchNext(replay);
        playback.open(song, difficulty, PlayHarness::Fingers::None);
        ASSERT_TRUE(playback.game() != nullptr && playback.game()->isWatchingReplay());
        ASSERT_TRUE(playback.runToResult());
        PlayResult watchedResult = bridge->getCurrentResult();
        EXPECT_TRUE(watchedResult.replayed);
        EXPECT_TRUE(bridge->getPlayReplay().empty());  // a replay played back records nothing
        watchedResult.replayed = false;
        const std::string watched = ResultLine::format(watchedResult);

        const ReplaySimulation::Outcome simulated =
            ReplayTool::simulate(replay, read(assetsDir() / "note" / (chart + ".bms")));
        ASSERT_TRUE(simulated.result) << simulated.error;
        EXPECT_EQ(watched, played);
        EXPECT_EQ(ResultLine::format(*simulated.result), played);
    }
};

TEST_P(ThreeWays, AutoplayGivesOneResult) {
    expectOneResult(PlayHarness::Fingers::Autoplay, {});
}

TEST_P(ThreeWays, AScriptThatMissesGivesOneResult) {
    expectOneResult(PlayHarness::Fingers::Script, missingScript());
}

// A replay played back says so on the play screen; its pause panel offers resume and quit only,
// and a pause in the middle changes nothing of its result. Fingers on the screen play no part.
TEST(ReplayPlayback, SaysItIsAReplayAndPausesWithoutARetry) {
    const std::string song = songRecord(1);
    ASSERT_FALSE(song.empty());
    BridgeData* bridge = BridgeData::sharedData();
    PlayHarness harness(assetsDir());
    harness.open(song, 1, PlayHarness::Fingers::Autoplay);
    ASSERT_TRUE(harness.runToResult());
    const std::string played = ResultLine::format(bridge->getCurrentResult());

    PlayHarness playback(assetsDir());
    playback.watchNext(bridge->getPlayReplay());
    playback.open(song, 1, PlayHarness::Fingers::None);
    bridge->setLanguage(1);
    GameScene* game = playback.game();
    ASSERT_NE(game, nullptr);
    for (int i = 0; i < 60 * 60 && !(game->isMusicStarted() && game->getSequenceMs() > 5000); ++i) {
        playback.step();
    }
    EXPECT_NE(testsupport::findAll<engine::Label>(game).size(), 0u);
    bool saysReplay = false;
    for (engine::Label* label : testsupport::findAll<engine::Label>(game)) {
        saysReplay = saysReplay || label->getString() == "リプレイ" || label->getString() == "REPLAY";
    }
    EXPECT_TRUE(saysReplay);
    // A finger on lane 3 and the pause button.
    engine::Director& director = engine::Director::instance();
    director.handleTouch(engine::TouchPhase::Began, 5, 320, 241);
    director.handleTouch(engine::TouchPhase::Began, 7, 640.0f / 2 - 275, 1136 - 45);
    playback.step();
    director.handleTouch(engine::TouchPhase::Ended, 7, 640.0f / 2 - 275, 1136 - 45);
    playback.step();
    Pause* pause = testsupport::findFirst<Pause>(game);
    ASSERT_NE(pause, nullptr);
    EXPECT_FALSE(pause->getRetryButton()->isVisible());
    EXPECT_TRUE(pause->getQuitButton()->isVisible());
    for (int i = 0; i < 60; ++i) {
        playback.step();
    }
    director.handleTouch(engine::TouchPhase::Began, 7, 640.0f / 2 - 272, 48);
    playback.step();
    director.handleTouch(engine::TouchPhase::Ended, 7, 640.0f / 2 - 272, 48);
    ASSERT_TRUE(playback.runToResult());
    PlayResult watched = bridge->getCurrentResult();
    watched.replayed = false;
    EXPECT_EQ(ResultLine::format(watched), played);
}

INSTANTIATE_TEST_SUITE_P(PackagedCharts, ThreeWays, testing::ValuesIn(packagedCharts()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = "Chart" + info.param;
                             name[name.find('-')] = '_';
                             return name;
                         });

}  // namespace
