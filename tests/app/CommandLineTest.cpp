/*
 * Checks option handling at two levels: parseCommandLine is called in process with fixed defaults,
 * and the built program is run for its exit status and combined output. The in-process tests
 * compare the parsed options or look for a text in the error, while the program tests also cover
 * what a run reports when its server cannot be reached. Two further tests stand apart: one for the
 * design height AppDelegate derives from a frame size, and one that holds the README's option
 * table against the help text.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "../services/TempDir.h"
#include "ProgramRun.h"
#include "app/AppDelegate.h"

namespace {

// None of these ends in a slash, so a trailing slash in a parsed result shows that the parser
// added it.
const CommandLineDefaults kDefaults{"http://127.0.0.1:8080", "/home/p/.local/share/velnari",
                                    "/opt/velnari/assets"};

CommandLineResult parse(std::vector<std::string> args) {
    return parseCommandLine(args, kDefaults);
}

TEST(CommandLine, NoOptionsGiveTheDefaultsWithTrailingSlashes) {
    const CommandLineResult r = parse({});
    ASSERT_EQ(r.outcome, CommandLineResult::Outcome::Run);
    EXPECT_EQ(r.options.serverUrl, "http://127.0.0.1:8080/");
    EXPECT_EQ(r.options.dataDir, "/home/p/.local/share/velnari/");
    EXPECT_EQ(r.options.assetsDir, "/opt/velnari/assets/");
    // One check for six switches: it fails if any of them is on by default, without telling which.
    EXPECT_FALSE(r.options.headless || r.options.fixedStep || r.options.play || r.options.autoplay ||
                 r.options.demo || r.options.exitAfterResult);
    EXPECT_EQ(r.options.screenshotsDir, "");
    EXPECT_EQ(r.options.inputFile, "");
}

TEST(CommandLine, ReadsEveryOptionInBothForms) {
    TempDir dir;
    // The script has to exist on disk, because a missing --input file is an error of its own.
    const std::string script = dir.write("touches.txt", "2400 began 1 320 241\n");
    // Mixes "--name value" with "--name=value". --headless is left out because it would turn on
    // the fixed step by itself and hide whether --fixed-step was read.
    const CommandLineResult r =
        parse({"--server", "https://velnari.example/api", "--data=" + dir.path() + "data", "--assets",
               dir.path(), "--fixed-step", "--play", "12:2", "--autoplay", "--input=" + script,
               "--screenshots", dir.path() + "shots", "--exit-after-result"});
    ASSERT_EQ(r.outcome, CommandLineResult::Outcome::Run) << r.error;
    const LaunchOptions& o = r.options;
    EXPECT_EQ(o.serverUrl, "https://velnari.example/api/");
    EXPECT_EQ(o.dataDir, dir.path() + "data/");
    // dir.path() already ends in a slash, and the result must not gain a second one.
    EXPECT_EQ(o.assetsDir, dir.path());
    EXPECT_TRUE(o.fixedStep);
    EXPECT_FALSE(o.headless);
    EXPECT_TRUE(o.play);
    EXPECT_EQ(o.playSongId, 12);
    EXPECT_EQ(o.playDifficulty, 2);
    EXPECT_TRUE(o.autoplay);
    EXPECT_EQ(o.inputFile, script);
    EXPECT_EQ(o.screenshotsDir, dir.path() + "shots/");
    EXPECT_FALSE(o.demo);
    EXPECT_TRUE(o.exitAfterResult);
    // Parsed on its own because --demo is refused together with --play.
    const CommandLineResult demo = parse({"--demo"});
    ASSERT_EQ(demo.outcome, CommandLineResult::Outcome::Run) << demo.error;
    EXPECT_TRUE(demo.options.demo);
}

// The data folder is absolute before anything uses it, so every store names the same folder.
TEST(CommandLine, ARelativeDataFolderIsMadeAbsolute) {
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::string given, expected;
    };
    // The second case shows that dot segments are resolved as well: "./a/../b/" becomes the
    // current folder plus "/b/", with one slash at the end. The test creates none of these
    // folders, so the result cannot depend on their being there.
    for (const Case& c : {Case{"reldata", here + "/reldata/"}, Case{"./a/../b/", here + "/b/"},
                          Case{"/abs/data", "/abs/data/"}}) {
        SCOPED_TRACE(c.given);
        const CommandLineResult r = parse({"--data", c.given});
        ASSERT_EQ(r.outcome, CommandLineResult::Outcome::Run) << r.error;
        EXPECT_EQ(r.options.dataDir, c.expected);
    }
}

TEST(CommandLine, HeadlessImpliesFixedStepAndExitAfterAPlay) {
    struct Case {
        std::vector<std::string> args;
        bool fixedStep, exitAfterResult;
    };
    // Exit after the result follows only from --headless and --play together. A headless demo
    // leaves it off, and --play without --headless turns on neither setting.
    for (const Case& c :
         {Case{{"--headless"}, true, false}, Case{{"--headless", "--play", "1:1"}, true, true},
          Case{{"--demo", "--headless"}, true, false}, Case{{"--play", "1:3"}, false, false}}) {
        SCOPED_TRACE(c.args.size());
        const CommandLineResult r = parse(c.args);
        ASSERT_EQ(r.outcome, CommandLineResult::Outcome::Run) << r.error;
        EXPECT_EQ(r.options.fixedStep, c.fixedStep);
        EXPECT_EQ(r.options.exitAfterResult, c.exitAfterResult);
    }
}

TEST(CommandLine, BadOptionsAndValuesAreErrorsNamingTheOption) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // The --play values probe each limit: difficulty runs from 1 to 3, so 0 and 4 fail; song 0
    // fails; "2x" fails although it starts with a digit; and 99999999999 is more than a 32-bit
    // integer holds. A repeated option is refused even with the same value, as with --data /a, and
    // also when the two uses are written in different forms.
    for (const Case& c : {Case{{"--bogus"}, "--bogus"},
                          Case{{"-x"}, "-x"},
                          Case{{"stray"}, "stray"},
                          Case{{"--server"}, "--server"},
                          Case{{"--server", "ftp://host/"}, "--server"},
                          Case{{"--server", "https://"}, "--server"},
                          Case{{"--server=http://a b/"}, "--server"},
                          Case{{"--assets", "/no/such/folder"}, "--assets"},
                          Case{{"--data", ""}, "--data"},
                          Case{{"--play", "12"}, "--play"},
                          Case{{"--play", "12:0"}, "--play"},
                          Case{{"--play", "12:4"}, "--play"},
                          Case{{"--play", "0:1"}, "--play"},
                          Case{{"--play", "x:1"}, "--play"},
                          Case{{"--play", "12:2x"}, "--play"},
                          Case{{"--play", "99999999999:1"}, "--play"},
                          Case{{"--input", "/no/such/file"}, "--input"},
                          Case{{"--headless=yes"}, "--headless"},
                          Case{{"--headless", "--play"}, "--play"},
                          Case{{"--demo", "--play", "1:1"}, "--demo and --play cannot be used together"},
                          Case{{"--play", "1:1", "--demo"}, "--demo and --play cannot be used together"},
                          Case{{"--headless", "--headless"}, "--headless is given more than once"},
                          Case{{"--play", "1:1", "--play=2:2"}, "--play is given more than once"},
                          Case{{"--data", "/a", "--data", "/a"}, "--data is given more than once"}}) {
        SCOPED_TRACE(c.args.front());
        const CommandLineResult r = parse(c.args);
        EXPECT_EQ(r.outcome, CommandLineResult::Outcome::Error);
        // A substring is enough, so the short entries fix only the option's name while the long
        // ones fix the wording. The wording matters for conflicts and repeats, where the name
        // alone would also fit another error.
        EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
    }
    // Help and version are outcomes of their own and win over a valid option given before them.
    EXPECT_EQ(parse({"--play", "1:1", "--help"}).outcome, CommandLineResult::Outcome::Help);
    EXPECT_EQ(parse({"--version"}).outcome, CommandLineResult::Outcome::Version);
    EXPECT_EQ(parse({"--headless", "--version"}).outcome, CommandLineResult::Outcome::Version);
}

using testsupport::ProgramRun;

// Runs the built program; its output is what it wrote to stdout and stderr together.
ProgramRun runVelnari(const std::string& args) {
    // The two SDL variables choose drivers that need neither a display nor a sound device. args is
    // pasted in as it stands, so a value inside it must not contain spaces.
    return testsupport::runProgram("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " VELNARI_PROGRAM " " +
                                   args + " 2>&1");
}

TEST(VelnariProgram, ABadCommandLineEndsWithStatusTwoAndSaysWhy) {
    TempDir dir;
    // Comment lines count towards the line number: the entry with "lifted" is the third line,
    // hence the ":3:" expected below.
    const std::string badScript =
        dir.write("bad.txt", "# touches\n2400 began 1 320 241\n2417 lifted 1 320 241\n");
    struct Case {
        std::string args, message;
    };
    for (const Case& c :
         {Case{"--frobnicate", "unknown option --frobnicate"},
          Case{"--play 5:9", "--play: the difficulty must be 1, 2 or 3"},
          Case{"--server", "--server needs a value"}, Case{"--input " + badScript, badScript + ":3:"},
          Case{"--demo --play 1:1", "--demo and --play cannot be used together"},
          Case{"--autoplay --headless --autoplay", "--autoplay is given more than once"}}) {
        SCOPED_TRACE(c.args);
        const ProgramRun run = runVelnari(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    const ProgramRun help = runVelnari("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--screenshots DIR"), std::string::npos);
    const ProgramRun version = runVelnari("--version");
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 matches only at the very start, so this also shows that nothing was
    // written before the version line.
    EXPECT_EQ(version.output.rfind(std::string("velnari ") + VELNARI_VERSION + "\n", 0), 0u)
        << version.output;
}

TEST(VelnariProgram, AHeadlessRunWithoutItsServerShowsTheTitleTakesAScreenshotAndEndsSayingWhy) {
    TempDir dir;
    // Nothing listens on the discard port: the catalogue update shows its retry dialog, and the
    // run cannot get past the title.
    const ProgramRun run = runVelnari("--headless --server http://127.0.0.1:9/ --data " + dir.path() +
                                      "data --screenshots " + dir.path() + "shots");
    // The statuses tell the endings apart: 2 is a bad command line, 1 a run that stays at the
    // title, and 3 a demo that stops.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("design 640 x 1136"), std::string::npos) << run.output;
    // Once, with its cause and its real time.
    const std::string cause = "http://127.0.0.1:9/php/getArtist.php: the server cannot be reached (";
    EXPECT_NE(run.output.find("did not get past the title in 60 s of frames ("), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(" s real time): " + cause), std::string::npos) << run.output;
    // First and last position agree when the message occurs no more than once. The "velnari: "
    // prefix keeps the cause quoted inside the title message from counting as a second one.
    EXPECT_EQ(run.output.find("velnari: " + cause), run.output.rfind("velnari: " + cause)) << run.output;
    // The test never makes this folder, so the run itself must have created it.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "data"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "shots/01-TitleScene.png")) << run.output;
}

TEST(VelnariProgram, ADemoThatCannotGetInStopsNamingTheStepItsCauseAndItsRealTime) {
    TempDir dir;
    const ProgramRun run =
        runVelnari("--headless --demo --server http://127.0.0.1:9/ --data " + dir.path() + "data");
    EXPECT_EQ(run.status, 3) << run.output;
    // The 240 s are counted in frames, so the limit is the same on a fast or slow machine; the
    // real time is reported separately and not compared.
    EXPECT_NE(run.output.find(
                  "velnari: demo stopped: the way in (title and login) did not end in 240 s of frames ("),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(
                  " s real time): http://127.0.0.1:9/php/getArtist.php: the server cannot be reached ("),
              std::string::npos)
        << run.output;
}

TEST(AppDelegate, DesignHeightIsTheFrameHeightAtWidth640CappedAt1136) {
    struct Case {
        engine::Size frame;
        float height;
    };
    // The height is 640 * height / width, at most 1136: 1080x2400 gives 1422.2 and is capped,
    // while 1280x720 gives 360. An empty frame has no ratio and gets the full 1136.
    for (const Case& c : {Case{{1080, 2400}, 1136},      // tall phone: bars above and below
                          Case{{1080, 1920}, 1136},      // 1137.78, capped
                          Case{{768, 1024}, 853.3333f},  // 4:3 fills the frame
                          Case{{640, 1136}, 1136}, Case{{1280, 720}, 360}, Case{{0, 0}, 1136}}) {
        SCOPED_TRACE(std::to_string(c.frame.width) + "x" + std::to_string(c.frame.height));
        EXPECT_NEAR(AppDelegate::designHeightFor(c.frame), c.height, 0.001);
    }
}

}  // namespace

namespace {

// The README's table of options and --help say the same of every option, word for word (the
// README may set names in code type).
TEST(CommandLine, TheReadmeAndTheHelpAgreeAboutEveryOption) {
    // If the README cannot be opened the map stays empty, and the first option found in the help
    // fails the test.
    std::ifstream in(std::string(VELNARI_SOURCE_ROOT) + "/README.md");
    std::map<std::string, std::string> readme;
    for (std::string row; std::getline(in, row);) {
        if (row.rfind("| `--", 0) != 0) {
            continue;
        }
        const size_t close = row.find("` | ");
        // For "| `--demo` | play |" close is 9 and the size 19: the meaning is the 4 characters
        // from 13, and the key the 6 from 3. The 6 taken off the length covers the four separator
        // characters and the closing " |".
        std::string meaning = row.substr(close + 4, row.size() - close - 6);
        std::erase(meaning, '`');
        readme[row.substr(3, close - 3)] = meaning;
    }
    std::istringstream help(commandLineHelp());
    std::set<std::string> inHelp;
    for (std::string line; std::getline(help, line);) {
        if (line.rfind("  --", 0) != 0) {
            continue;
        }
        // "  --play SONG:DIFF    start directly ...": the option and its value, then the meaning.
        const size_t gap = line.find("  ", 2);
        ASSERT_NE(gap, std::string::npos) << line;
        const std::string option = line.substr(2, gap - 2);
        inHelp.insert(option);
        // Fatal, because at() on the next line throws for a missing key.
        ASSERT_EQ(readme.count(option), 1u) << option << " is not in the README";
        EXPECT_EQ(readme.at(option), line.substr(line.find_first_not_of(' ', gap))) << option;
    }
    // The loop above finds options the README lacks; this one finds those the help lacks.
    for (const auto& [option, meaning] : readme) {
        EXPECT_EQ(inHelp.count(option), 1u) << option << " is not in --help";
    }
}

}  // namespace
