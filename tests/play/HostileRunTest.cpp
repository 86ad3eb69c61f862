// The game run headless on hostile and broken input, as a careless user or an attacker would give
// it: each case names what it gives, the message expected on stderr and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "../services/TempDir.h"
#include "PlayFixture.h"
#include "ProgramRun.h"
#include "audio/BankBuilder.h"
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
        return runWith(assets, "SDL_AUDIODRIVER=dummy", "--headless " + args);
    }

    // The program in the test's folder with an assets folder and `args`, under `env` (and a window
    // of the offscreen video driver), stdout and stderr together; a run that never ends is
    // stopped after 120 s (status 124).
    ProgramRun runWith(const playtest::PlayAssets& with, const std::string& env,
                       const std::string& args) const {
        return testsupport::runProgram("cd " + dir.path() + " && env " + env +
                                       " SDL_VIDEODRIVER=offscreen timeout 120 " +
                                       playtest::PlayAssets::velnariBinary().string() + " --assets " +
                                       with.dir().string() + "/ " + args + " 2>&1");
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
    // The result that cannot be saved, and the outbox that cannot be kept, are that same cause:
    // nothing more is said of them.
    EXPECT_EQ(play.output.find("cannot create the folder"), std::string::npos) << play.output;
    EXPECT_EQ(play.output.find("cannot write"), std::string::npos) << play.output;
}

// In a window, real time: the sound drivers are tried one after the other with what their
// libraries print held back, and one line says which plays (on this machine: none, so the game
// keeps time silently). Everything else said is the game's own.
// Escape pauses the play and stops its song position; a line timed after the pause never comes
// due, so the run ends, saying so, instead of waiting for ever.
TEST_F(HostileRun, AScriptThatPausesWithLinesAfterThePauseEndsTheRun) {
    const std::string script =
        assets.writeFile("pause.txt",
                         "1000 key down Escape\n"
                         "1017 key up Escape\n"
                         "2000 began 1 320 241   # never due: the song stands at 1000\n"
                         "2017 ended 1 320 241\n");
    const ProgramRun play = run("--play 901:1 --input " + script + " --data data");
    EXPECT_EQ(play.status, 3) << play.output;
    EXPECT_EQ(occurrences(play.output, "velnari: the input script has left the play paused; ending the run"),
              1u)
        << play.output;
    EXPECT_EQ(play.output.find("RESULT {"), std::string::npos) << play.output;
}

TEST_F(HostileRun, SoundDevicesAreTriedQuietlyAndOneLineSaysWhichPlays) {
    const ProgramRun play =
        runWith(assets, "-u SDL_AUDIODRIVER", "--data data --play 901:1 --autoplay --exit-after-result");
    EXPECT_EQ(play.status, 0) << play.output;
    EXPECT_EQ(occurrences(play.output, "velnari: sound plays through SDL's ") +
                  occurrences(play.output, "velnari: no sound device could be opened (tried "),
              1u)
        << play.output;
    std::istringstream lines(play.output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.rfind("velnari: ", 0) == 0 || line.rfind("RESULT {", 0) == 0) << line;
    }
}

// Makes a linked folder of the packaged content a real one, its files still linked, so that one of
// them can be broken.
void unlinkFolder(const playtest::PlayAssets& a, const std::string& name) {
    const fs::path folder = a.dir() / name;
    const fs::path target = fs::read_symlink(folder);
    fs::remove(folder);
    fs::create_directory(folder);
    for (const auto& entry : fs::directory_iterator(target)) {
        fs::create_symlink(entry.path(), folder / entry.path().filename());
    }
}

// Broken content, one thing at a time (a run that never ends is stopped after 120 s, status 124):
// each says what is wrong with which file, once, and the
// run ends as it says (a play that cannot start with 2, a play without its music with 0).
struct BrokenAsset {
    const char* what;
    std::function<void(const playtest::PlayAssets&)> breakIt;
    std::string args;
    int status;
    std::vector<std::string> said;  // with ASSETS/ for the assets folder
};

TEST_F(HostileRun, EachBrokenAssetIsSaidOnce) {
    const std::vector<BrokenAsset> cases = {
        {"a missing catalogue",
         [](const playtest::PlayAssets& a) { fs::remove(a.dir() / "catalogue.json"); },
         "--play 901:1",
         2,
         {"velnari: the catalogue ASSETS/catalogue.json cannot be found\n"}},
        {"a device as the catalogue",
         [](const playtest::PlayAssets& a) {
             fs::remove(a.dir() / "catalogue.json");
             fs::create_symlink("/dev/zero", a.dir() / "catalogue.json");
         },
         "--play 901:1",
         2,
         {"velnari: the catalogue ASSETS/catalogue.json is not a regular file\n"}},
        {"a song id beyond an int",
         [](const playtest::PlayAssets& a) {
             a.writeFile("catalogue.json", R"({"songs":[{"id":1099511627776,"bpm":"100"}]})");
         },
         "--play 2147483647:1",
         2,
         {"velnari: catalogue.json: song record 1 is refused: \"id\" 1099511627776 is outside the range of "
          "an "
          "integer\n",
          "velnari: there is no song 2147483647 in the catalogue\n"}},
        {"a number beyond a double",
         [](const playtest::PlayAssets& a) { a.writeFile("catalogue.json", R"({"songs":[{"id":1e999}]})"); },
         "--play 901:1",
         2,
         {"velnari: the catalogue cannot be read: a number is too large\n"}},
        {"a missing song bank",
         [](const playtest::PlayAssets& a) { fs::remove(a.dir() / "cue/901.acb"); },
         "--play 901:1 --autoplay",
         0,
         {"velnari: the song bank cannot be loaded: cue/901.acb cannot be found; the play goes on without "
          "music\n",
          ",\"music\":false}\n"}},
        {"an empty wave bank of the song",
         [](const playtest::PlayAssets& a) { a.writeFile("cue/901.awb", ""); },
         "--play 901:1 --autoplay",
         0,
         {"velnari: the song bank cannot be loaded: ASSETS/cue/901.awb: wave bank is 0 bytes",
          ",\"music\":false}\n"}},
        {"a truncated cue sheet of the song",
         [](const playtest::PlayAssets& a) { a.writeFile("cue/901.acb", "VACB\x02"); },
         "--play 901:1 --autoplay",
         0,
         {"velnari: the song bank cannot be loaded: ASSETS/cue/901.acb: ", ",\"music\":false}\n"}},
        {"a broken wave bank of the effects",
         [](const playtest::PlayAssets& a) {
             unlinkFolder(a, "sound");
             fs::remove(a.dir() / "sound/se.awb");  // the link, never the packaged file behind it
             a.writeFile("sound/se.awb", "VAWB");
         },
         "--play 901:1 --autoplay",
         0,
         {"velnari: the effect bank cannot be loaded: ASSETS/sound/se.awb: "}},
        {"no audio settings file",
         [](const playtest::PlayAssets& a) {
             unlinkFolder(a, "sound");
             fs::remove(a.dir() / "sound/SoundGame.acf");
         },
         "--play 901:1 --autoplay",
         0,
         {"velnari: the audio settings file sound/SoundGame.acf cannot be found; sound plays at the mixer's "
          "defaults\n"}},
        {"a song that loops",
         [](const playtest::PlayAssets& a) {
             // Its playback never reports an end: the play ends at the cue's length all the same.
             std::string error;
             ASSERT_TRUE(audio::buildBank({{0, (a.dir() / "work/901.wav").string(), true}},
                                          (a.dir() / "cue/901.acb").string(),
                                          (a.dir() / "cue/901.awb").string(), &error))
                 << error;
         },
         "--play 901:1 --autoplay",
         0,
         {"RESULT "
          "{\"songId\":901,\"difficulty\":1,\"clearState\":6,\"score\":1000000,\"rank\":8,\"perfect\":2,"
          "\"great\":0,\"good\":0,\"miss\":0,\"maxChain\":2,\"judgeTotal\":6,\"noteCount\":2,\"noResult\":"
          "false,\"deviationMean\":0.00,\"deviationSpread\":0.00,\"early\":0,\"late\":0,\"replay\":"
          "\"replays/play-"}},
        {"a missing picture",
         [](const playtest::PlayAssets& a) {
             unlinkFolder(a, "game");
             fs::remove(a.dir() / "game/time01.png");
         },
         "--play 901:1 --autoplay",
         0,
         {"velnari: the picture game/time01.png cannot be found; what needs it is left out\n"}},
        {"an empty font",
         [](const playtest::PlayAssets& a) {
             unlinkFolder(a, "fonts");
             fs::remove(a.dir() / "fonts/NotoSans.ttf");
             a.writeFile("fonts/NotoSans.ttf", "");
         },
         "--play 901:1 --autoplay",
         0,
         {"velnari: the font ASSETS/fonts/NotoSans.ttf cannot be opened ("}},
        {"a broken background animation",
         [](const playtest::PlayAssets& a) {
             unlinkFolder(a, "game");
             unlinkFolder(a, "game/bg");
             fs::remove(a.dir() / "game/bg/bg.ssbp");
             a.writeFile("game/bg/bg.ssbp", "not an animation\x1b[2J\n");
         },
         "--play 901:1 --autoplay",
         0,
         {"velnari: the background animation game/bg/bg.ssbp: "}},
        {"a chart with errors",
         [](const playtest::PlayAssets& a) { a.writeFile("note/901-1.bms", "#BPM 0\n#00111:01\n"); },
         "--play 901:1 --autoplay",
         0,
         {"velnari: ASSETS/note/901-1.bms:1: error: #BPM '0' is not a tempo above 0 and at most 9999; line "
          "ignored\n"}},
        {"a chart too large to read",
         [](const playtest::PlayAssets& a) {
             fs::resize_file(a.dir() / "note/901-1.bms", 17 << 20);  // sparse
         },
         "--play 901:1 --autoplay",
         0,
         {"velnari: the chart ASSETS/note/901-1.bms is larger than 16 MiB; the play has no notes\n"}},
    };
    for (const BrokenAsset& c : cases) {
        SCOPED_TRACE(c.what);
        playtest::PlayAssets broken{true};
        broken.addSongRecord(R"({"id":901,"bpm":"100","title":"t","artist":"a"})");
        broken.addSilentSong(901, 3000);
        broken.addChart(901, 1, "#BPM 100\n#00111:01\n#00211:01\n");
        broken.writeCatalogue();
        c.breakIt(broken);
        const fs::path shots = fs::path(dir.path()) / "shots";
        fs::remove_all(shots);
        const ProgramRun play =
            runWith(broken, "SDL_AUDIODRIVER=dummy", "--headless --data data --screenshots shots " + c.args);
        EXPECT_EQ(play.status, c.status) << play.output;
        for (std::string message : c.said) {
            for (size_t at = message.find("ASSETS/"); at != std::string::npos; at = message.find("ASSETS/")) {
                message.replace(at, 7, broken.dir().string() + "/");
            }
            EXPECT_EQ(occurrences(play.output, message), 1u) << message << "\nin:\n" << play.output;
        }
        if (c.status != 0) {
            // The run stopped before its first screen: there is nothing to picture.
            EXPECT_TRUE(!fs::exists(shots) || fs::is_empty(shots)) << play.output;
        }
    }
}

}  // namespace
