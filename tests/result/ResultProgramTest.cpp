// The velnari program from a play to the result screen, headless: what the save file holds after
// a sequence of plays, read back by an independent reader (Python's plistlib), the RESULT line
// that must tell the same figures, and, with the real server, the login before the play, the
// submission and the results that wait while the server is away.
#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../play/PlayFixture.h"
#include "ProgramRun.h"
#include "ServerPlayers.h"

namespace {

using playtest::PlayAssets;
using playtest::PlayRun;

constexpr const char* kSong =
    "{\"id\":921,\"grp\":1,\"art\":1,\"pack\":1,\"music\":1,\"release\":0,\"title\":\"Saved\","
    "\"artist\":\"テスト\",\"artist_e\":\"Test\",\"bpm\":\"100\",\"v1\":1,\"v2\":1,\"v3\":1,\"preview\":0,"
    "\"end\":0}";

// A list file of the data folder ("save/save.plist") as plistlib reads it, as JSON; empty when
// the file is not there.
picojson::array plistOf(const PlayAssets& assets, const std::string& relative) {
    const std::string file = (assets.dataDir() / relative).string();
    if (!std::filesystem::exists(file)) {
        return {};
    }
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

// The results waiting in the outbox, oldest first: each file of "save/outbox/" holds one.
picojson::array outboxOf(const PlayAssets& assets) {
    const std::filesystem::path folder = assets.dataDir() / "save/outbox";
    std::vector<std::string> files;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            files.push_back(entry.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    picojson::array waiting;
    for (const std::string& file : files) {
        const picojson::array one = plistOf(assets, "save/outbox/" + file);
        EXPECT_EQ(one.size(), 1u) << file;
        waiting.insert(waiting.end(), one.begin(), one.end());
    }
    return waiting;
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
        const picojson::array records = plistOf(assets, "save/save.plist");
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
    EXPECT_EQ(plistOf(assets, "save/save.plist").size(), 1u);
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

// ---- with the real server ---------------------------------------------------------------------

class ResultProgramOnServer : public ResultProgram {
  protected:
    void SetUp() override {
        ResultProgram::SetUp();
        ASSERT_TRUE(resulttest::startServer(server, folder, {921}, assets.dir().string()))
            << servertest::readFile(log());
    }
    PlayRun playOn(const std::string& url, const std::vector<std::string>& how) {
        std::vector<std::string> args = {"--server", url};
        args.insert(args.end(), how.begin(), how.end());
        return play(args);
    }
    std::string log() const { return folder.path() + "/server.log"; }

    servertest::TempFolder folder;
    servertest::ServerProcess server;
};

// The first run registers a player named "user" and logs in without a screen; every run then
// submits, and the RESULT line, the save file and the server's ranking tell the same figures.
TEST_F(ResultProgramOnServer, APlayIsStoredSubmittedAndRankedUnderOneIdentity) {
    const PlayRun first = playOn(server.url(), {"--autoplay"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(first.result.has_value()) << first.out;
    EXPECT_EQ(first.result->score, 1000000);
    auto ranking = resulttest::rankingOf(server, 921, 2);
    ASSERT_EQ(ranking.size(), 1u) << servertest::readFile(log());
    EXPECT_EQ(ranking[0].name, "user");
    EXPECT_EQ(ranking[0].score, first.result->score);
    const picojson::array records = plistOf(assets, "save/save.plist");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].get("score").get<std::string>(), "1000000");

    // A worse play later: the server keeps the best, the save file counts the play.
    const PlayRun second = playOn(server.url(), {"--input", greatScript});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.result->score, 833333);
    ranking = resulttest::rankingOf(server, 921, 2);
    ASSERT_EQ(ranking.size(), 1u);
    EXPECT_EQ(ranking[0].score, 1000000);
    EXPECT_EQ(num(plistOf(assets, "save/save.plist")[0], "play"), 2);
    EXPECT_EQ(resulttest::requestsIn(log(), "setEntry.php", 1), 1);
    EXPECT_EQ(resulttest::requestsIn(log(), "login.php", 2), 2);
    EXPECT_EQ(resulttest::requestsIn(log(), "ranking.php", 2), 2);
    EXPECT_TRUE(outboxOf(assets).empty());
}

TEST_F(ResultProgramOnServer, ResultsMadeWhileTheServerIsDownAreSentWhenItIsBack) {
    // An address where nothing listens: a server that has just stopped.
    servertest::TempFolder elsewhere;
    servertest::ServerProcess gone;
    ASSERT_TRUE(resulttest::startServer(gone, elsewhere, {921}, assets.dir().string()));
    const std::string deadUrl = gone.url();
    gone.stop(SIGTERM);

    const PlayRun offline = playOn(deadUrl, {"--input", greatScript});
    ASSERT_EQ(offline.status, 0) << offline.err;
    ASSERT_TRUE(offline.result.has_value()) << offline.out;
    picojson::array waiting = outboxOf(assets);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].get("score").get<std::string>(), "833333");
    EXPECT_EQ(waiting[0].get("total").get<std::string>(), "5");
    EXPECT_EQ(plistOf(assets, "save/save.plist").size(), 1u);

    // Back online: the waiting result goes first, then the new one; the server keeps the best.
    const PlayRun back = playOn(server.url(), {"--autoplay"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(outboxOf(assets).empty());
    EXPECT_EQ(resulttest::requestsIn(log(), "ranking.php", 2), 2);
    auto ranking = resulttest::rankingOf(server, 921, 2);
    ASSERT_EQ(ranking.size(), 1u);
    EXPECT_EQ(ranking[0].score, 1000000);

    // Acknowledged results are never sent again: the next play sends only its own.
    const PlayRun later = playOn(server.url(), {"--input", greatScript});
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(resulttest::requestsIn(log(), "ranking.php", 3), 3);
    EXPECT_TRUE(outboxOf(assets).empty());
}

}  // namespace
