// The velnari program as ./run starts it with no display: headless against the real
// velnari-server. The first run takes a new player from the title through registration to the
// music select screen; the second, with the same data folder, logs the same player in at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "../services/TempDir.h"
#include "ProgramRun.h"
#include "ServerProcess.h"

namespace {

testsupport::ProgramRun runVelnari(const std::string& args) {
    return testsupport::runProgram(
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 240 " VELNARI_PROGRAM " " + args + " 2>&1");
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(WayIn, ANewPlayerReachesMusicSelectAndTheSecondStartLogsTheSamePlayerIn) {
    TempDir dir;
    servertest::ServerProcess server;
    ASSERT_TRUE(server.start({"--no-require-replay", "--rank-autoplay", "--data", dir.path() + "server"},
                             dir.path() + "server.log"))
        << servertest::readFile(dir.path() + "server.log");
    const std::string common = "--headless --server " + server.url() + " --data " + dir.path() + "data";

    const testsupport::ProgramRun first = runVelnari(common + " --screenshots " + dir.path() + "first");
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "first/01-TitleScene.png")) << first.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "first/02-Login.png")) << first.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "first/03-MusicSelect.png")) << first.output;
    // The pass went to the owner-only credential file, not to the preferences.
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "data/credentials.plist").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string prefs = servertest::readFile(dir.path() + "data/UserDefault.plist");
    EXPECT_NE(prefs.find("playerID"), std::string::npos);
    EXPECT_EQ(prefs.find("<key>pass</key>"), std::string::npos);

    const testsupport::ProgramRun second = runVelnari(common + " --screenshots " + dir.path() + "second");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "second/01-TitleScene.png")) << second.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "second/02-MusicSelect.png")) << second.output;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "second/02-Login.png"));

    const std::string log = servertest::readFile(dir.path() + "server.log");
    EXPECT_EQ(count(log, "POST /php/setEntry.php 200"), 1) << log;
    EXPECT_EQ(count(log, "POST /php/getEntry.php 200"), 1) << log;
    EXPECT_EQ(count(log, "POST /php/login.php 200"), 2) << log;
    EXPECT_EQ(count(log, "POST /php/getVersion.php 200"), 2) << log;
}

}  // namespace
