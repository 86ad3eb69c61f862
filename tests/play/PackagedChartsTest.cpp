// Every packaged chart, at every difficulty, played by the perfect player: nothing may keep it
// from the full score (a note out of reach of a finger, a chart the clock cannot run through).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <picojson.h>

#include "PlayFixture.h"
#include "PlayHarness.h"

namespace {

using playtest::PlayAssets;
using playtest::PlayHarness;

// Takes songs from the catalogue but finds their difficulties by looking for the chart files, so a
// song may have fewer than three.
TEST(PackagedCharts, AutoplayOfEveryChartIsAllPerfect) {
    const std::filesystem::path assets = PlayAssets::packagedAssets();
    std::ifstream in(assets / "catalogue.json");
    if (!in) {
        GTEST_SKIP() << "the packaged content is not built: no " << (assets / "catalogue.json").string();
    }
    std::stringstream text;
    text << in.rdbuf();
    picojson::value root;
    // picojson returns its error message from parse; an empty string means success.
    ASSERT_EQ(picojson::parse(root, text.str()), "");
    const picojson::array& songs = root.get("songs").get<picojson::array>();
    int played = 0;
    for (const picojson::value& song : songs) {
        const auto id = static_cast<int>(song.get("id").get<double>());
        for (int difficulty = 1; difficulty <= 3; ++difficulty) {
            const std::string chart =
                "note/" + std::to_string(id) + "-" + std::to_string(difficulty) + ".bms";
            if (!std::filesystem::exists(assets / chart)) {
                continue;
            }
            SCOPED_TRACE(chart);
            // A new harness for each chart keeps score, chain and clock from carrying over into
            // the next.
            PlayHarness harness(assets);
            harness.open(song.serialize(), difficulty, PlayHarness::Fingers::Autoplay);
            // A play that does not finish ends the whole test here, while a wrong figure below is
            // only noted and the next chart still runs.
            ASSERT_TRUE(harness.runToResult());
            const playtest::Result r = harness.result();
            EXPECT_GT(r.noteCount, 0);
            EXPECT_EQ(r.perfect, r.noteCount);
            EXPECT_EQ(r.score, 1000000);
            EXPECT_EQ(r.clearState, 6);
            EXPECT_EQ(r.rank, 8);
            // A perfect adds 3 to the judge total, so 200 notes must give 600.
            EXPECT_EQ(r.judgeTotal, 3 * r.noteCount);
            EXPECT_EQ(r.maxChain, r.noteCount);
            EXPECT_FALSE(r.noResult);
            ++played;
        }
    }
    // Without this, a catalogue whose songs have no chart files would pass with nothing played.
    EXPECT_GT(played, 0);
}

}  // namespace
