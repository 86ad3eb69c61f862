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
#include "shared/Vornix.h"

namespace {

using playtest::PlayAssets;
using playtest::PlayHarness;

class PackagedSong : public testing::TestWithParam<int> {};

TEST_P(PackagedSong, AutoplayOfEveryChartIsAllPerfect) {
    const std::filesystem::path assets = PlayAssets::packagedAssets();
    std::ifstream in(assets / "catalogue.json");
    if (!in) {
        GTEST_SKIP() << "the packaged content is not built: no " << (assets / "catalogue.json").string();
    }
    std::stringstream text;
    text << in.rdbuf();
    picojson::value root;
    ASSERT_EQ(picojson::parse(root, text.str()), "");
    const picojson::array& songs = root.get("songs").get<picojson::array>();
    const auto record = std::find_if(songs.begin(), songs.end(), [](const picojson::value& song) {
        return song.get("id").get<double>() == GetParam();
    });
    ASSERT_NE(record, songs.end()) << "no song " << GetParam() << " in the catalogue";
    for (int difficulty = 1; difficulty <= 3; ++difficulty) {
        const std::string chart =
            "note/" + std::to_string(GetParam()) + "-" + std::to_string(difficulty) + ".bms";
        SCOPED_TRACE(chart);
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
        EXPECT_EQ(r.judgeTotal, 3 * r.noteCount);
        EXPECT_EQ(r.maxChain, r.noteCount);
        EXPECT_FALSE(r.noResult);
    }
}

INSTANTIATE_TEST_SUITE_P(PackagedCharts, PackagedSong, testing::Range(1, Vornix::kLastSong + 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Song" + std::to_string(info.param);
                         });

}  // namespace
