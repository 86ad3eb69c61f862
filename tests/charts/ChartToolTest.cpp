// The chart tool as a chart author runs it.
#include <gtest/gtest.h>
#include <picojson.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ProgramRun.h"
#include "shared/Vornix.h"

namespace fs = std::filesystem;

namespace {

// Builds one shell command line: the caller's variables, then the SDL ones, then the tool and its
// arguments. Because stderr goes to /dev/null, the output the tests compare is stdout alone. The
// arguments are pasted in without quotes, so a space always starts a new argument and a path must
// hold none. A test that needs stderr has to call runProgram itself.
testsupport::ProgramRun run(const std::string& arguments, const std::string& environment = "") {
    // render opens an offscreen window; no sound device is ever wanted.
    return testsupport::runProgram(environment + " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                                   std::string(VELNARI_CHART_TOOL) + " " + arguments + " 2>/dev/null");
}

// The first 24 bytes of a PNG, all the tool reads of a picture: its signature and size.
std::string pngHead(uint8_t width, uint8_t height) {
    // The length 16 is given because the text holds zero bytes, and a plain C string would end at
    // the first one. It covers the 8 signature bytes, the 4-byte chunk length 13 and the name
    // IHDR.
    std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG sizes are 4 bytes with the highest first, so three zeros and one byte give any size up
    // to 255. Width and height add 8 bytes to the 16 above, which makes the 24.
    head += std::string("\0\0\0", 3) + static_cast<char>(width);
    head += std::string("\0\0\0", 3) + static_cast<char>(height);
    return head;
}

// Gives each test a folder of its own in the system's temporary directory. The random part of the
// name keeps tests that run at the same time apart. TearDown also runs after a failed ASSERT, so
// the folder goes away then too.
class ChartTool : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velnari-chart-tool-" + Vornix::createRandomString(10));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // Binary mode keeps control bytes and line ends as given. The unnamed stream closes at the
        // end of this statement, so the file is complete before the tool is started. A subfolder
        // in the name must exist already, as the stream does not create it and reports nothing
        // here.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path dir_;
};

TEST_F(ChartTool, CheckPrintsEveryProblemAndFailsOnErrors) {
    const std::string good = write("good.bms", "#BPM 150\n#00111:01\n#00251:0101\n");
    const std::string bad = write("bad.bms", "#BPM 0\n#00111:01\n#00116:01\n#30011:01\n");
    const testsupport::ProgramRun clean = run("check " + good);
    EXPECT_EQ(clean.status, 0);
    // Bars 1 and 2; a tap in bar 1 (channel 11) and a hold's start and end in bar 2 (channel 51);
    // the header's tempo.
    EXPECT_EQ(clean.output, good + ": fine (notes 3, bars 2, tempos 1)\n");
    const testsupport::ProgramRun both = run("check " + good + " " + bad);
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.output,
              good + ": fine (notes 3, bars 2, tempos 1)\n" + bad +
                  ":1: error: #BPM '0' is not a tempo above 0 and at most 9999; line ignored\n" + bad +
                  ":1: warning: the chart sets no tempo (#BPM); it plays at the song's listed tempo\n" + bad +
                  ":3: warning: channel 16 puts notes on lane 6, which is not on the field; notes "
                  "not made\n" +
                  bad + ":4: error: bar 300 is beyond the last bar (256); line ignored\n");
    const testsupport::ProgramRun warned =
        run("check " + write("warned.bms", "#BPM 150\n#00111:01\n#00131:0001\n"));
    // A warning alone leaves the status at 0; only errors raise it to 1.
    EXPECT_EQ(warned.status, 0);
    EXPECT_NE(warned.output.find(":3: warning: channel 31"), std::string::npos) << warned.output;
    // A file that is not there counts as a chart with an error, status 1. A command without any
    // file is wrong usage, status 2.
    EXPECT_EQ(run("check " + (dir_ / "none.bms").string()).status, 1);
    EXPECT_EQ(run("check").status, 2);
}

TEST_F(ChartTool, InspectShowsTheChartAsItPlays) {
    // A bar is 9600 counts, so four objects stand 2400 apart: taps at 0 and 7200, a hold from 0 to
    // 4800. B4 is hexadecimal for 180, the tempo from bar 2 on.
    const std::string chart = write("chart.bms", "#BPM 120\n#00111:01000001\n#00151:01000100\n#00203:B4\n");
    const testsupport::ProgramRun inspected =
        run("inspect " + chart + " --offset 2 --speed 5 --assets " + dir_.string());
    ASSERT_EQ(inspected.status, 0);
    picojson::value json;
    ASSERT_EQ(picojson::parse(json, inspected.output), "") << inspected.output;
    const picojson::object& root = json.get<picojson::object>();
    EXPECT_EQ(root.at("noteCount").get<int64_t>(), 4);
    // Two bars of 9600. The end of the chart and the bar starts leave the offset out, while tempos
    // and notes include it.
    EXPECT_EQ(root.at("chartEndCount").get<int64_t>(), 19200);
    const picojson::array& bars = root.at("bars").get<picojson::array>();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[1].get("startCount").get<int64_t>(), 9600);
    const picojson::array& tempos = root.at("tempos").get<picojson::array>();
    ASSERT_EQ(tempos.size(), 2u);
    // 9600 for the start of bar 2 plus 200 for offset 2.
    EXPECT_EQ(tempos[1].get("count").get<int64_t>(), 9800);
    EXPECT_EQ(tempos[1].get("bpm").get<double>(), 180);
    const picojson::array& notes = root.at("notes").get<picojson::array>();
    ASSERT_EQ(notes.size(), 4u);
    // Taps first, then the hold; 200 counts of offset at 120 BPM are 41.666... ms.
    struct Case {
        int64_t noteNo, line, kind, endCount;
        double timeMs;
        int64_t scoreVol;
    };
    // At 120 BPM a second is 4800 counts, so the second tap at 7200 + 200 falls at 1541.666... ms.
    // The hold's start and end are two notes, which makes four notes sharing 1000000 points,
    // 250000 each.
    const Case expected[] = {{1, 1, 1, 200, 1000.0 / 24, 250000},
                             {2, 1, 1, 7400, 1500 + 1000.0 / 24, 250000},
                             {3, 1, 6, 200, 1000.0 / 24, 250000},
                             {4, 1, 7, 5000, 1000 + 1000.0 / 24, 250000}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i].get("noteNo").get<int64_t>(), expected[i].noteNo);
        EXPECT_EQ(notes[i].get("line").get<int64_t>(), expected[i].line);
        EXPECT_EQ(notes[i].get("kind").get<int64_t>(), expected[i].kind);
        EXPECT_EQ(notes[i].get("endCount").get<int64_t>(), expected[i].endCount);
        EXPECT_NEAR(notes[i].get("timeMs").get<double>(), expected[i].timeMs, 1e-6);
        EXPECT_EQ(notes[i].get("scoreVol").get<int64_t>(), expected[i].scoreVol);
    }
    // The start of the hold carries the count of its end, 4800 + 200. A tap has no such member at
    // all, rather than a zero or null one.
    EXPECT_EQ(notes[2].get("holdEndCount").get<int64_t>(), 5000);
    EXPECT_FALSE(notes[0].contains("holdEndCount"));
    // Two notes of lane 1 at one count, and the folder has no pictures.
    EXPECT_EQ(root.at("errors").get<picojson::array>().size(), 1u);
    EXPECT_EQ(root.at("warnings").get<picojson::array>().size(), 1u);
}

TEST_F(ChartTool, APictureInThePlayersDataFolderChangesNothingInspectSays) {
    // The assets have the tap picture but not the flick-up one; the player's data folder has both.
    fs::create_directories(dir_ / "assets/game");
    fs::create_directories(dir_ / "data/velnari/game");
    write("assets/game/1.png", pngHead(64, 64));
    write("data/velnari/game/1.png", pngHead(64, 64));
    write("data/velnari/game/2.png", pngHead(64, 64));
    const std::string chart = write("flick.bms", "#BPM 120\n#00111:0102\n");
    const std::string arguments = "inspect " + chart + " --assets " + (dir_ / "assets").string();
    // The two runs differ only in XDG_DATA_HOME, and the second names a folder that was never
    // created. Any difference in output would therefore come from the player's data.
    const testsupport::ProgramRun withData = run(arguments, "XDG_DATA_HOME=" + (dir_ / "data").string());
    const testsupport::ProgramRun without = run(arguments, "XDG_DATA_HOME=" + (dir_ / "none").string());
    ASSERT_EQ(withData.status, 0);
    EXPECT_EQ(withData.output, without.output);
    picojson::value json;
    ASSERT_EQ(picojson::parse(json, withData.output), "") << withData.output;
    EXPECT_EQ(json.get("noteCount").get<int64_t>(), 1) << "the flick has no packaged picture";
}

TEST_F(ChartTool, InspectUsesTheSongTempoWithoutTempoRows) {
    const testsupport::ProgramRun inspected =
        run("inspect " + write("plain.bms", "#00111:0001\n") + " --bpm 150 --assets " + dir_.string());
    ASSERT_EQ(inspected.status, 0);
    picojson::value json;
    ASSERT_EQ(picojson::parse(json, inspected.output), "");
    const picojson::array& notes = json.get("notes").get<picojson::array>();
    ASSERT_EQ(notes.size(), 1u);
    // At 150 BPM a beat lasts 400 ms, and the second of two objects stands two beats into the bar:
    // 800 ms.
    EXPECT_NEAR(notes[0].get("timeMs").get<double>(), 800, 1e-9);
    // The chart file exists, so status 2 comes from the tempo that is not a number.
    EXPECT_EQ(run("inspect " + write("x.bms", "") + " --bpm fast").status, 2);
}

TEST_F(ChartTool, RenderDrawsAPicture) {
    const std::string chart = write("r.bms", "#BPM 120\n#00111:01020304\n#00151:01000100\n#00502:0.75\n");
    const std::string out = (dir_ / "r.png").string();
    const testsupport::ProgramRun rendered = run("render " + chart + " " + out);
    ASSERT_EQ(rendered.status, 0);
    std::ifstream png(out, std::ios::binary);
    // Zeroed first, so that a missing or too short picture fails the comparison instead of reading
    // stray memory. The letters PNG are bytes 1 to 3 of the signature, after the 0x89.
    char head[8] = {};
    png.read(head, 8);
    EXPECT_EQ(std::string(head + 1, 3), "PNG");
    EXPECT_EQ(run("render " + (dir_ / "missing.bms").string() + " " + out).status, 1);
}

}  // namespace

// Hostile files given to the chart tool: each is refused at once, before any of it is read, with
// the reason and the exit status of a chart with an error.
TEST_F(ChartTool, RefusesWhatIsNoChartFileAtOnce) {
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A tool
    // that opened it before looking at the kind of file would hang the test.
    const std::string fifo = (dir_ / "fifo.bms").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = write("huge.bms", "#BPM 120\n");
    fs::resize_file(huge, 100'000'000);  // sparse: 100 MB that take no room
    // This chart and the next are regular files of ordinary size, so they are read and fail by
    // their contents.
    const std::string tempo = write("tempo.bms", "#TITLE t\n#BPM 1e-300\n#00111:01\n");
    // The literal is split because a hex escape takes in every hex digit that follows, and 01
    // would become part of it. The line then holds two objects, '0\x1B' and '01', and only the
    // first is refused.
    const std::string noisy = write("noisy.bms",
                                    "#BPM 120\n#00111:0\x1b"
                                    "01\n");
    struct Case {
        std::string file;
        int status;
        std::string output;
    };
    for (const Case& c : {
             Case{"/dev/zero", 1, "/dev/zero: error: the file is not a regular file; it is not read\n"},
             Case{fifo, 1, fifo + ": error: the file is not a regular file; it is not read\n"},
             Case{huge, 1, huge + ": error: the file is larger than 16 MiB; it is not read\n"},
             Case{dir_.string(), 1,
                  dir_.string() + ": error: the file is a folder, not a file; it is not read\n"},
             Case{(dir_ / "none.bms").string(), 1,
                  (dir_ / "none.bms").string() + ": error: the file cannot be found; it is not read\n"},
             Case{tempo, 1,
                  tempo +
                      ":1: warning: the chart sets no tempo (#BPM); it plays at the song's listed tempo\n" +
                      tempo +
                      ":2: error: #BPM '1e-300' is not a tempo above 0 and at most 9999; line ignored\n"},
             Case{noisy, 1,
                  noisy + ":2: error: object '0\\x1B' is not two hexadecimal digits; object ignored\n"},
         }) {
        SCOPED_TRACE(c.file);
        const testsupport::ProgramRun checked = run("check " + c.file);
        EXPECT_EQ(checked.status, c.status);
        EXPECT_EQ(checked.output, c.output);
    }
    // The inspect of a file that is not read says why on stderr.
    const testsupport::ProgramRun inspect =
        testsupport::runProgram(std::string(VELNARI_CHART_TOOL) + " inspect /dev/zero 2>&1 >/dev/null");
    EXPECT_EQ(inspect.status, 1);
    EXPECT_EQ(inspect.output, "/dev/zero: error: the file is not a regular file; it is not read\n");
}

TEST_F(ChartTool, MessagesQuoteAShortEscapedExcerptOfTheChart) {
    // Raw escape bytes like these would set the window title of a terminal that printed them. The
    // three million letters after them test that the message stays short.
    const std::string chart = write(
        "escaped.bms", "#BPM 120\n#BPM \x1b]0;owned\x07" + std::string(3'000'000, 'x') + "\n#00111:01\n");
    const testsupport::ProgramRun checked = run("check " + chart);
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.output.find('\x1b'), std::string::npos);
    // The excerpt stands for 40 bytes of the chart: the two control bytes, the 8 characters
    // between them and 30 of the letters. The dots mark the cut.
    EXPECT_NE(checked.output.find(chart + ":2: error: #BPM '\\x1B]0;owned\\x07" + std::string(30, 'x') +
                                  "...' is not a tempo above 0 and at most 9999; line ignored\n"),
              std::string::npos)
        << checked.output.substr(0, 500);
    EXPECT_LT(checked.output.size(), 1000u);
}

TEST_F(ChartTool, HelpPrintsTheUsageAndSucceeds) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        // Finding the usage in this output also shows that it goes to stdout.
        const testsupport::ProgramRun help = run(option);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.output.find("usage: velnari-chart inspect FILE"), 0u) << help.output;
    }
    const testsupport::ProgramRun version = run("--version");
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 tests for a prefix, so the version number itself is left
    // open.
    EXPECT_EQ(version.output.rfind("velnari-chart ", 0), 0u) << version.output;
}

// --pretty lays the same JSON out a member a line; check and render take no such option.
TEST_F(ChartTool, InspectPrettyIndentsTheSameJson) {
    const std::string chart = write("chart.bms", "#BPM 120\n#00111:01000001\n");
    const testsupport::ProgramRun compact = run("inspect " + chart);
    const testsupport::ProgramRun pretty = run("inspect " + chart + " --pretty");
    ASSERT_EQ(compact.status, 0);
    ASSERT_EQ(pretty.status, 0);
    picojson::value a, b;
    ASSERT_EQ(picojson::parse(a, compact.output), "");
    ASSERT_EQ(picojson::parse(b, pretty.output), "");
    // Comparing the parsed values shows that only the white space differs; the two checks below
    // look at the layout itself.
    EXPECT_EQ(a, b);
    EXPECT_EQ(compact.output.find("\n  "), std::string::npos);
    EXPECT_NE(pretty.output.find("{\n  \"bars\": [\n    {\n      \"denominator\": 4,"), std::string::npos)
        << pretty.output.substr(0, 200);
    EXPECT_EQ(run("check " + chart + " --pretty").status, 2);
}
