// Every packaged chart, at every difficulty, played by the perfect player: nothing may keep it
// from the full score (a note out of reach of a finger, a chart the clock cannot run through).
// One test a song, so that the runs of the 28 songs spread over the test jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <picojson.h>

#include "PlayFixture.h"
#include "PlayHarness.h"
#include "charts/ChartNotes.h"
#include "play/GameScene.h"
#include "shared/BridgeData.h"
#include "shared/Vornix.h"

namespace {

using playtest::PlayAssets;
using playtest::PlayHarness;

// The parameter is a song's id in the catalogue.
class PackagedSong : public testing::TestWithParam<int> {};

// The songs of the packaged catalogue; none when the content is not built.
picojson::array packagedSongs() {
    std::ifstream in(PlayAssets::packagedAssets() / "catalogue.json");
    std::stringstream text;
    text << in.rdbuf();
    picojson::value root;
    // Reading through rdbuf does not touch the state of the file stream, so this still tells
    // whether the file could be opened. A catalogue that is not there is no failure; the callers
    // skip.
    if (!in) {
        return {};
    }
    // parse returns its error text, empty on success. It has to come first, as a member may only
    // be asked of a root that is an object.
    if (!picojson::parse(root, text.str()).empty() || !root.get("songs").is<picojson::array>()) {
        // The failure is recorded before the empty list goes back, so the caller's skip does not
        // turn a broken catalogue into a skipped test.
        ADD_FAILURE() << "the packaged catalogue has no list of songs";
        return {};
    }
    return root.get("songs").get<picojson::array>();
}

TEST_P(PackagedSong, AutoplayOfEveryChartIsAllPerfect) {
    const std::filesystem::path assets = PlayAssets::packagedAssets();
    const picojson::array songs = packagedSongs();
    if (songs.empty()) {
        GTEST_SKIP() << "the packaged content is not built: no " << (assets / "catalogue.json").string();
    }
    // picojson holds numbers as doubles; small whole ids compare exactly with the int parameter.
    const auto record = std::find_if(songs.begin(), songs.end(), [](const picojson::value& song) {
        return song.get("id").get<double>() == GetParam();
    });
    ASSERT_NE(record, songs.end()) << "no song " << GetParam() << " in the catalogue";
    for (int difficulty = 1; difficulty <= 3; ++difficulty) {
        const std::string chart =
            "note/" + std::to_string(GetParam()) + "-" + std::to_string(difficulty) + ".bms";
        SCOPED_TRACE(chart);
        // Here a song must have all three charts, whereas the comparison of notes below passes
        // over one that is not there.
        ASSERT_TRUE(std::filesystem::exists(assets / chart));
        PlayHarness harness(assets);
        harness.open(record->serialize(), difficulty, PlayHarness::Fingers::Autoplay);
        ASSERT_TRUE(harness.runToResult());
        const playtest::Result r = harness.result();
        EXPECT_GT(r.noteCount, 0);
        EXPECT_EQ(r.perfect, r.noteCount);
        EXPECT_EQ(r.score, 1000000);
        EXPECT_EQ(r.clearState, 6);
        EXPECT_EQ(r.rank, 8);
        // Each perfect note adds 3, so 400 notes have to give 1200.
        EXPECT_EQ(r.judgeTotal, 3 * r.noteCount);
        EXPECT_EQ(r.maxChain, r.noteCount);
        EXPECT_FALSE(r.noResult);
    }
}

TEST(PackagedCharts, TheChartReadingAloneGivesThePlayItsVeryNotes) {
    // What a program that is not the game reads from a chart file (velnari-replay, the server)
    // is what the play screen hands its core, note for note and tempo for tempo, settings included.
    const std::filesystem::path assets = PlayAssets::packagedAssets();
    const picojson::array songs = packagedSongs();
    if (songs.empty()) {
        GTEST_SKIP() << "the packaged content is not built: no " << (assets / "catalogue.json").string();
    }
    // Counts the charts really compared, so that a run which found no chart file fails at the end
    // instead of passing with nothing checked.
    int compared = 0;
    for (const picojson::value& song : songs) {
        const auto id = static_cast<int>(song.get("id").get<double>());
        for (int difficulty = 1; difficulty <= 3; ++difficulty) {
            const std::filesystem::path chart =
                assets / ("note/" + std::to_string(id) + "-" + std::to_string(difficulty) + ".bms");
            if (!std::filesystem::exists(chart)) {
                continue;
            }
            SCOPED_TRACE(chart.string());
            // Gives each difficulty its own pair: offsets -4, -1 and 2 with speeds 1, 5 and 9. The
            // offsets cover both signs and none is 0, so a reading that ignored a setting could
            // not pass for one that applied it.
            const int offset = difficulty * 3 - 7, speed = difficulty * 4 - 3;
            PlayHarness harness(assets);
            harness.open(song.serialize(), difficulty, PlayHarness::Fingers::Autoplay);
            // Both settings go in before the first step, ahead of the play's start, and the same
            // two values are handed to ChartNotes::read below.
            BridgeData::sharedData()->setNoteOffset(offset);
            BridgeData::sharedData()->setNoteSpeed(speed);
            // Bounded, so that a play which does not start ends in the assertion below and not in
            // an endless loop. The game may still be null in the first frames.
            for (int frame = 0; frame < 600 && !(harness.game() && harness.game()->isPlayStarted());
                 ++frame) {
                harness.step();
            }
            ASSERT_TRUE(harness.game() && harness.game()->isPlayStarted());
            std::ifstream file(chart, std::ios::binary);
            // The extra parentheses around the first iterator keep this from being read as the
            // declaration of a function.
            const std::string bms((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            // to_str takes the tempo whether the catalogue holds it as text or as a number.
            const ChartNotes read =
                ChartNotes::read(bms, id, std::stof(song.get("bpm").to_str()), offset, speed);
            const PlayCore& core = harness.game()->getPlayCore();
            EXPECT_EQ(read.notes, core.notes());
            EXPECT_EQ(read.tempo.changes().size(), core.tempo().changes().size());
            // Stops at the shorter list: a difference in length is already reported above and must
            // not lead to reading past an end.
            for (size_t i = 0; i < read.tempo.changes().size() && i < core.tempo().changes().size(); ++i) {
                EXPECT_EQ(read.tempo.changes()[i].count, core.tempo().changes()[i].count);
                EXPECT_EQ(read.tempo.changes()[i].bpm, core.tempo().changes()[i].bpm);
            }
            EXPECT_EQ(read.tempo.songTempo(), core.tempo().songTempo());
            // The settings live in shared data that outlasts this harness, so they are put back
            // for the next chart and for other tests in the process.
            BridgeData::sharedData()->setNoteOffset(0);
            BridgeData::sharedData()->setNoteSpeed(0);
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

// Range leaves out its end, hence the + 1 to include the last song. The ids come from a constant
// and not from the catalogue, so the tests exist, and skip, even when the content is not built.
INSTANTIATE_TEST_SUITE_P(PackagedCharts, PackagedSong, testing::Range(1, Vornix::kLastSong + 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Song" + std::to_string(info.param);
                         });

}  // namespace
