// The velnari program from a play to the result screen, headless: what the save file holds after
// a sequence of plays, read back by an independent reader (Python's plistlib), and the RESULT line
// that must tell the same figures.
#include <gtest/gtest.h>

#include <picojson.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../play/PlayFixture.h"
#include "ProgramRun.h"

namespace {

using playtest::PlayAssets;
using playtest::PlayRun;

constexpr const char* kSong =
    "{\"id\":921,\"grp\":1,\"art\":1,\"pack\":1,\"music\":1,\"release\":0,\"title\":\"Saved\","
    "\"artist\":\"テスト\",\"artist_e\":\"Test\",\"bpm\":\"100\",\"v1\":1,\"v2\":1,\"v3\":1,\"preview\":0,"
    "\"end\":0}";

// The records of save/save.plist as plistlib reads them, as JSON.
picojson::array savedRecords(const PlayAssets& assets) {
    const std::string file = (assets.dataDir() / "save/save.plist").string();
    const testsupport::ProgramRun run = testsupport::runProgram(
        "/usr/bin/python3 -c 'import json, plistlib, sys; print(json.dumps(plistlib.load(open(sys.argv[1], "
        "\"rb\"))))' " +
        file + " 2>&1");
    picojson::value v;
    const std::string error = picojson::parse(v, run.output);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(error.empty() && v.is<picojson::array>()) << run.output;
    return v.is<picojson::array>() ? v.get<picojson::array>() : picojson::array{};
}

int64_t num(const picojson::value& record, const char* key) {
    const picojson::value& v = record.get(key);
    return v.is<int64_t>() ? v.get<int64_t>() : -1;
}

class ResultProgram : public testing::Test {
  protected:
    void SetUp() override {
        assets.addSongRecord(kSong);
        assets.addSilentSong(921, 5000);
        assets.addChart(921, 2, "#BPM 100\n#00213:01\n#00313:01\n");  // notes at 2400 and 4800 ms
        assets.writeCatalogue();
        // Dead on the first note, 266 ms (1064 counts) late on the second: one perfect, one great.
        greatScript = assets.writeFile("work/great.txt",
                                       "2400 began 0 320 241\n2450 ended 0 320 241\n"
                                       "5066 began 0 320 241\n5100 ended 0 320 241\n");
        nothing = assets.writeFile("work/nothing.txt", "# no finger at all\n");
    }
    PlayRun play(const std::vector<std::string>& how) {
        std::vector<std::string> args = {"--play", "921:2"};
        args.insert(args.end(), how.begin(), how.end());
        return assets.play(args);
    }

    PlayAssets assets{true};
    std::string greatScript;
    std::string nothing;
};

// Each play and what the one record of song 921 on Normal holds after it.
TEST_F(ResultProgram, ASequenceOfPlaysKeepsTheBestInTheSaveFile) {
    struct Step {
        std::vector<std::string> how;
        int64_t score;  // of the play, from its RESULT line
        int64_t total, perfect, great, clear, chain, play;
        const char* bestScore;
    };
    // 1 perfect + 1 great of 2 notes: 500000 + 500000 x 2/3 = 833333, total 3 + 2 = 5, full chain 6.
    const Step steps[] = {
        {{"--input", greatScript}, 833333, 5, 1, 1, 6, 2, 1, "833333"},
        {{"--autoplay"}, 1000000, 6, 2, 0, 6, 2, 2, "1000000"},
        {{"--input", greatScript}, 833333, 6, 2, 0, 6, 2, 3, "1000000"},
        {{"--input", nothing}, 0, 6, 2, 0, 6, 2, 3, "1000000"},  // no result: nothing stored
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(++n);
        const PlayRun run = play(s.how);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(run.result.has_value()) << run.out;
        EXPECT_EQ(run.result->score, s.score);
        EXPECT_EQ(run.result->noResult, s.score == 0);
        const picojson::array records = savedRecords(assets);
        ASSERT_EQ(records.size(), 1u);
        const picojson::value& r = records[0];
        EXPECT_EQ(num(r, "mid"), 921);
        EXPECT_EQ(num(r, "diff"), 2);
        EXPECT_EQ(num(r, "note"), 2);
        EXPECT_EQ(num(r, "speed"), 0);
        EXPECT_EQ(num(r, "total"), s.total);
        EXPECT_EQ(num(r, "perfect"), s.perfect);
        EXPECT_EQ(num(r, "great"), s.great);
        EXPECT_EQ(num(r, "good"), 0);
        EXPECT_EQ(num(r, "miss"), 0);
        EXPECT_EQ(num(r, "clear"), s.clear);
        EXPECT_EQ(num(r, "chain"), s.chain);
        EXPECT_EQ(num(r, "play"), s.play);
        ASSERT_TRUE(r.get("score").is<std::string>());
        EXPECT_EQ(r.get("score").get<std::string>(), s.bestScore);
    }
}

TEST_F(ResultProgram, ABrokenSaveFileIsKeptAndTheResultSavedBesideIt) {
    std::filesystem::create_directories(assets.dataDir() / "save");
    std::ofstream(assets.dataDir() / "save/save.plist") << "<plist><array><dict>";
    const PlayRun run = play({"--autoplay"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("save.plist.broken-"), std::string::npos) << run.err;
    EXPECT_EQ(savedRecords(assets).size(), 1u);
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(assets.dataDir() / "save")) {
        if (entry.path().filename().string().rfind("save.plist.broken-", 0) == 0) {
            ++kept;
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, "<plist><array><dict>");
        }
    }
    EXPECT_EQ(kept, 1);
}

}  // namespace
