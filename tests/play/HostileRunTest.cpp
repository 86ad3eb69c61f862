// The game run headless on hostile and broken input, as a careless user or an attacker would give
// it: each case names what it gives, the message expected on stderr and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../services/TempDir.h"
#include "PlayFixture.h"
#include "ProgramRun.h"
#include "engine/PropertyList.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ProgramRun;

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A short song of the test's own with the packaged pictures, fonts and sounds; the program is run
// in the test's folder, stdout and stderr together.
class HostileRun : public ::testing::Test {
  protected:
    void SetUp() override {
        assets.addSongRecord(R"({"id":901,"bpm":"100","title":"t","artist":"a"})");
        assets.addSilentSong(901, 3000);
        assets.addChart(901, 1, "#BPM 100\n#00111:01\n#00211:01\n");
        assets.writeCatalogue();
    }

    ProgramRun run(const std::string& args) const {
        return testsupport::runProgram(
            "cd " + dir.path() + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
            playtest::PlayAssets::velnariBinary().string() + " --headless --assets " + assets.dir().string() +
            "/ " + args + " 2>&1");
    }

    TempDir dir;
    playtest::PlayAssets assets{true};
};

engine::VariantMap preferencesIn(const fs::path& file) {
    std::string error;
    engine::Variant root = engine::PropertyList::parse(readFile(file), &error);
    EXPECT_EQ(error, "") << file;
    return root.type() == engine::Variant::Type::Map ? root.asMap() : engine::VariantMap{};
}

TEST_F(HostileRun, ARelativeDataFolderKeepsEveryPreferenceAcrossRuns) {
    engine::VariantMap prefs;
    prefs["playerID"] = 4242;
    prefs["name"] = std::string("ヴェルナリ");
    prefs["soundVolume"] = 3;
    prefs["touchSoundNo"] = 101;
    dir.write("reldata/UserDefault.plist", engine::PropertyList::serialize(engine::Variant(prefs)));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const ProgramRun play = run("--play 901:1 --autoplay --data reldata");
        EXPECT_EQ(play.status, 0) << play.output;
        EXPECT_NE(play.output.find("RESULT {"), std::string::npos) << play.output;
        // The options panel writes that its help was shown; everything else stays as it was.
        const engine::VariantMap kept = preferencesIn(fs::path(dir.path()) / "reldata/UserDefault.plist");
        EXPECT_EQ(kept.at("playerID").asInt(), 4242);
        EXPECT_EQ(kept.at("name").asString(), "ヴェルナリ");
        EXPECT_EQ(kept.at("soundVolume").asInt(), 3);
        EXPECT_EQ(kept.at("touchSoundNo").asInt(), 101);
        EXPECT_TRUE(kept.at("howToOnce").asBool());
        EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "reldata/reldata"));
    }
}

TEST_F(HostileRun, EachBrokenPreferencesFileIsKeptUnderItsOwnNameAndSaidOnce) {
    const fs::path data = fs::path(dir.path()) / "data";
    const fs::path prefs = data / "UserDefault.plist";
    const std::string contents[] = {"<plist><dict><key>name</key><string>half-writ",
                                    "<plist version=\"1.0\"><array/></plist>"};
    for (const std::string& broken : contents) {
        SCOPED_TRACE(broken);
        dir.write("data/UserDefault.plist", broken);
        const ProgramRun play = run("--play 901:1 --autoplay --data data");
        EXPECT_EQ(play.status, 0) << play.output;
        EXPECT_EQ(
            occurrences(play.output, "velnari: the preferences file " + prefs.string() + " cannot be read: "),
            1u)
            << play.output;
        EXPECT_TRUE(preferencesIn(prefs).at("howToOnce").asBool());
    }
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(data)) {
        if (entry.path().filename().string().rfind("UserDefault.plist.bad-", 0) == 0) {
            kept.push_back(readFile(entry.path()));
        }
    }
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected(std::begin(contents), std::end(contents));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}

TEST_F(HostileRun, ADataFolderThatCannotBeWrittenIsSaidAndThePlayGoesOn) {
    // Even root cannot make a file in /proc.
    const ProgramRun play = run("--play 901:1 --autoplay --data /proc/");
    EXPECT_EQ(play.status, 0) << play.output;
    EXPECT_EQ(occurrences(play.output, "velnari: the data folder /proc/ cannot be written"), 1u)
        << play.output;
    EXPECT_NE(play.output.find("preferences and records will not be kept"), std::string::npos);
    EXPECT_NE(play.output.find("RESULT {"), std::string::npos) << play.output;
}

}  // namespace
