// Replays through the velnari program: every play leaves one in the data folder and names it on
// its RESULT line, --replay plays it back to the same figures without storing anything, the best
// play of a chart and the last plays are kept, and a replay that does not fit is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "PlayFixture.h"
#include "ProgramRun.h"
#include "replay/ReplayReader.h"

namespace {

namespace fs = std::filesystem;
using playtest::PlayAssets;
using playtest::PlayRun;

std::string song(int id) {
    return "{\"id\":" + std::to_string(id) +
           ",\"grp\":1,\"art\":1,\"title\":\"T\",\"artist\":\"A\",\"artist_e\":\"A\",\"bpm\":\"100\"}";
}

// 100 BPM: a tap on lane 1 at 2400 ms, a chord on lanes 2 and 4 at 4800, a hold on lane 3 from
// 7200 to 9600 with a tap on lane 5 at 8400, an up flick on lane 2 at 12000 and a hold on lane 4
// from 14400 to 16800 ending in a left flick.
constexpr const char* kChart =
    "#BPM 100\n#00211:01\n#00312:01\n#00314:01\n#00453:01\n#00553:01\n#00415:0001\n#00612:02\n"
    "#00754:04\n#00854:04\n";

// The keys play it with a late tap, a missed chord note, the hold of lane 3 let go early, a pause
// at 6000 ms resumed at once, the flick by the Up key and the last hold's flick by the Left key.
constexpr const char* kScript =
    "2666 key down D\n2700 key up D\n"
    "4800 key down F\n4850 key up F\n"
    "6000 key down Escape\n6000 key up Escape\n6000 key down Escape\n6000 key up Escape\n"
    "7200 key down Space\n8400 key down K\n8450 key up K\n8900 key up Space\n"
    "12000 key down F\n12050 key down Up\n12100 key up Up\n12100 key up F\n"
    "14400 key down J\n16800 key down Left\n16850 key up J\n16850 key up Left\n";

std::string replayTool() {
    const char* build = std::getenv("VELNARI_BINARY_DIR");
    return (fs::path(build ? build : ".") / "tools" / "replay" / "velnari-replay").string();
}

std::string resultLine(const PlayRun& run) {
    const size_t at = run.out.find("RESULT ");
    return at == std::string::npos ? std::string() : run.out.substr(at, run.out.find('\n', at) - at);
}

// The line's figures: the line without the name of the replay kept for it.
std::string figures(const std::string& line) {
    return std::regex_replace(line, std::regex(",\"replay\":\"[^\"]*\""), "");
}

std::string replayOf(const std::string& line) {
    std::smatch m;
    return std::regex_search(line, m, std::regex("\"replay\":\"([^\"]*)\"")) ? m[1].str() : std::string();
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

class ReplayProgram : public testing::Test {
  protected:
    void SetUp() override {
        assets.addSongRecord(song(kSong));
        assets.addSilentSong(kSong, 18000);
        assets.addChart(kSong, 1, kChart);
        assets.writeCatalogue();
        script = assets.writeFile("work/keys.txt", kScript);
    }
    PlayRun record(bool autoplay) {
        return autoplay ? assets.play({"--play", "941:1", "--autoplay"})
                        : assets.play({"--play", "941:1", "--input", script});
    }
    fs::path replays() const { return assets.dataDir() / "replays"; }

    static constexpr int kSong = 941;
    PlayAssets assets{true};
    std::string script;
};

TEST_F(ReplayProgram, APlayWithAPauseKeysAndAnEarlyReleaseReplaysToItsFiguresAndIsNotStored) {
    const PlayRun played = record(false);
    ASSERT_EQ(played.status, 0) << played.err;
    const std::string line = resultLine(played);
    ASSERT_TRUE(played.result) << played.out;
    EXPECT_GT(played.result->miss, 0) << line;
    EXPECT_GT(played.result->perfect, 0) << line;
    const std::string file = replayOf(line);
    ASSERT_EQ(file.rfind("replays/play-", 0), 0u) << line;
    ASSERT_TRUE(fs::is_regular_file(assets.dataDir() / file)) << file;

    const std::set<std::string> kept = filesIn(replays());
    const std::string save = bytesOf(assets.dataDir() / "save/save.plist");
    const PlayRun watched = assets.play({"--replay", (assets.dataDir() / file).string()});
    ASSERT_EQ(watched.status, 0) << watched.err;
    EXPECT_EQ(resultLine(watched), figures(line));
    EXPECT_EQ(replayOf(resultLine(watched)), "");
    // Watched, not played: no replay of it kept, no record of it saved.
    EXPECT_EQ(filesIn(replays()), kept);
    EXPECT_EQ(bytesOf(assets.dataDir() / "save/save.plist"), save);
}

TEST_F(ReplayProgram, TheBestPlayOfAChartIsKept) {
    const PlayRun first = record(false);   // the first play is the best so far
    const PlayRun perfect = record(true);  // a higher score: the new best
    const PlayRun worse = record(false);   // lower: the best stays
    for (const PlayRun* run : {&first, &perfect, &worse}) {
        ASSERT_EQ(run->status, 0) << run->err;
    }
    const fs::path best = replays() / "best-941-1.vrp";
    const std::string perfectReplay = bytesOf(assets.dataDir() / replayOf(resultLine(perfect)));
    EXPECT_EQ(bytesOf(best), perfectReplay);
    EXPECT_NE(replayOf(resultLine(first)), replayOf(resultLine(worse)));

    // A tie with the best keeps the best that is there.
    ASSERT_EQ(record(true).status, 0);
    EXPECT_EQ(bytesOf(best), perfectReplay);
    EXPECT_EQ(filesIn(replays()),
              (std::set<std::string>{"best-941-1.vrp", "play-000001-941-1.vrp", "play-000002-941-1.vrp",
                                     "play-000003-941-1.vrp", "play-000004-941-1.vrp"}));
}

TEST_F(ReplayProgram, AReplayThatDoesNotFitIsRefusedWithItsReason) {
    const PlayRun played = record(true);
    ASSERT_EQ(played.status, 0) << played.err;
    const fs::path file = assets.dataDir() / replayOf(resultLine(played));
    const std::string bytes = bytesOf(file);

    const PlayRun both = assets.play({"--replay", file.string(), "--play", "941:1"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--replay and --play cannot be used together"), std::string::npos) << both.err;

    const std::string cut = assets.writeFile("work/cut.vrp", bytes.substr(0, bytes.size() / 2));
    const PlayRun truncated = assets.play({"--replay", cut});
    EXPECT_NE(truncated.status, 0);
    EXPECT_FALSE(truncated.result);
    EXPECT_NE(truncated.err.find("cut short"), std::string::npos) << truncated.err;

    // The chart changed since: the replay belongs to the chart it was played on only.
    assets.addChart(kSong, 1, std::string(kChart) + "#00913:01\n");
    const PlayRun other = assets.play({"--replay", file.string()});
    EXPECT_NE(other.status, 0);
    EXPECT_FALSE(other.result);
    EXPECT_NE(other.err.find("another chart"), std::string::npos) << other.err;
}

// In a window, on the real clock: frames come when they come and the song position is the
// sound's, so the recorded frames are not those of a fixed step; played back headless, the replay
// gives the same figures.
TEST_F(ReplayProgram, AReplayRecordedInAWindowReplaysHeadlessToTheSameFigures) {
    assets.addSongRecord(song(942));
    assets.addSilentSong(942, 5000);
    assets.addChart(942, 1, "#BPM 100\n#00111:01\n#00112:0001\n#00213:0101\n#00252:01\n");
    assets.writeCatalogue();
    const std::string taps = assets.writeFile("work/window.txt",
                                              "2400 began 3 74 241\n2440 ended 3 74 241\n"
                                              "3790 began 3 197 241\n3800 ended 3 197 241\n"
                                              "4800 began 3 320 241\n4830 moved 3 320 262\n"
                                              "4850 ended 3 320 262\n");
    const testsupport::ProgramRun window = testsupport::runProgram(
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 " +
        PlayAssets::velnariBinary().string() + " --assets " + assets.dir().string() + "/ --data " +
        assets.dataDir().string() + "/ --play 942:1 --input " + taps + " --exit-after-result 2>/dev/null");
    ASSERT_EQ(window.status, 0) << window.output;
    const size_t at = window.output.find("RESULT ");
    ASSERT_NE(at, std::string::npos) << window.output;
    const std::string line = window.output.substr(at, window.output.find('\n', at) - at);
    // Frames on the real clock: not the fixed step's 16 and 17 ms apart.
    const ReplayRead recorded = ReplayReader::read(bytesOf(assets.dataDir() / replayOf(line)));
    ASSERT_TRUE(recorded.replay) << recorded.error;
    std::set<int64_t> steps;
    for (size_t i = 1; i < recorded.replay->frames.size(); ++i) {
        if (recorded.replay->frames[i - 1].songStarted) {
            steps.insert(recorded.replay->frames[i].positionMs - recorded.replay->frames[i - 1].positionMs);
        }
    }
    EXPECT_FALSE(steps.empty());
    EXPECT_NE(steps, (std::set<int64_t>{16, 17}));
    const PlayRun watched = assets.play({"--replay", (assets.dataDir() / replayOf(line)).string()});
    ASSERT_EQ(watched.status, 0) << watched.err;
    EXPECT_EQ(resultLine(watched), figures(line));
}

// velnari-replay, the play core alone: the figures of the play, its verdict on an expected line,
// and exit status 2 for what it cannot read.
TEST_F(ReplayProgram, VelnariReplayGivesThePlaysFiguresAndJudgesAnExpectedLine) {
    const PlayRun played = record(false);
    ASSERT_EQ(played.status, 0) << played.err;
    const std::string line = resultLine(played);
    const std::string replay = (assets.dataDir() / replayOf(line)).string();
    const std::string chart = (assets.dir() / "note/941-1.bms").string();
    const auto tool = [](const std::string& args) {
        return testsupport::runProgram(replayTool() + " " + args + " 2>&1");
    };
    const testsupport::ProgramRun simulated = tool(replay + " " + chart);
    EXPECT_EQ(simulated.status, 0) << simulated.output;
    EXPECT_EQ(simulated.output, figures(line) + "\n");

    EXPECT_EQ(tool("verify " + replay + " " + chart + " --expect '" + line + "'").status, 0);
    std::string raised = line;
    raised.replace(raised.find("\"score\":") + 8, 1, "9");
    const testsupport::ProgramRun other =
        tool("verify " + replay + " " + chart + " --expect '" + raised + "'");
    EXPECT_EQ(other.status, 1) << other.output;
    EXPECT_NE(other.output.find(figures(line)), std::string::npos) << other.output;

    const std::string cut = assets.writeFile("work/cut.vrp", bytesOf(replay).substr(0, 40));
    const testsupport::ProgramRun broken = tool("verify " + cut + " " + chart + " --expect '" + line + "'");
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.output.find("cut short"), std::string::npos) << broken.output;
    const std::string otherChart = assets.writeFile("work/other.bms", std::string(kChart) + "#00913:01\n");
    const testsupport::ProgramRun wrongChart = tool(replay + " " + otherChart);
    EXPECT_EQ(wrongChart.status, 2);
    EXPECT_NE(wrongChart.output.find("another chart"), std::string::npos) << wrongChart.output;
    EXPECT_EQ(tool(replay).status, 2);
}

}  // namespace
