// Note times of whole charts, worked out by hand from standard BMS timing: time 0 is the start
// of bar 001 and bar 000 is not played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <picojson.h>

#include "ChartTestSupport.h"
#include "charts/BmsConverter.h"
#include "play/GameScene.h"
#include "shared/Vornix.h"

namespace {

struct Loaded {
    std::vector<int64_t> counts;
    std::vector<double> timesMs;
};

Loaded load(const std::string& text, int offsetCounts = 0, float recordBpm = 0) {
    BmsConverter converter;
    EXPECT_TRUE(converter.convert(text));
    ChartPlanner chart;
    chart.offsetCounts = offsetCounts;
    chart.recordBpm = recordBpm;
    chart.chartRows = converter.chartRows;
    chart.plistContein();
    Loaded out;
    for (const ChartNote& note : chart.chartNotes()) {
        out.counts.push_back(note.endCount);
        out.timesMs.push_back(chart.getTimeFromCount(note.endCount) * 1000.0);
        // The clock reads the note's count at that time exactly.
        const double t = chart.getTimeFromCount(note.endCount);
        EXPECT_EQ(chart.getCountFromTime(t), note.endCount);
    }
    return out;
}

std::string crlf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// 120 BPM; bar 2 turns to 240 (hexadecimal f0 on channel 03) half-way; bar 3 is 3/4; bar 4 turns
// to 60 (#BPM01 on channel 08) half-way. Bar 000 holds a tempo and a note that never play.
const char* const kTempoChart =
    "#TITLE timing\n"
    "#BPM 120\n"
    "#BPM01 60\n"
    "#00003:3C\n"
    "#00011:01\n"
    "#00111:01\n"
    "#00211:0001\n"
    "#00203:00f0\n"
    "#00311:01\n"
    "#00302:0.75\n"
    "#00411:01000001\n"
    "#00408:0001\n"
    "#00511:01\n";

TEST(ChartTiming, TempoChangesBarLengthsAndIndexedTempos) {
    charttest::PictureScope scope;
    for (const std::string& text : {std::string(kTempoChart), crlf(kTempoChart)}) {
        const Loaded chart = load(text);
        // bar 1 at 0; bar 2 at 2000 ms (one 4/4 bar at 120) and its middle at 3000; from there 240
        // BPM: bar 3 at 3500, bar 4 (after the 3/4 bar, 3 beats of 250 ms) at 4250, the change to
        // 60 at 4750; then 1000 ms a beat: 3/4 of bar 4 at 5750, bar 5 at 6750.
        const std::vector<int64_t> counts = {0, 14400, 19200, 26400, 33600, 36000};
        const std::vector<double> times = {0, 3000, 3500, 4250, 5750, 6750};
        EXPECT_EQ(chart.counts, counts);
        ASSERT_EQ(chart.timesMs.size(), times.size());
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_NEAR(chart.timesMs[i], times[i], 1e-6) << i;
        }
    }
}

TEST(ChartTiming, TheTimingOffsetShiftsEverything) {
    charttest::PictureScope scope;
    // Offset setting 3 is 300 counts: the first 300 counts run at the first tempo (120 BPM,
    // 62.5 ms), and every change moves with the notes.
    const Loaded chart = load(kTempoChart, 300);
    const std::vector<int64_t> counts = {300, 14700, 19500, 26700, 33900, 36300};
    EXPECT_EQ(chart.counts, counts);
    const std::vector<double> times = {62.5, 3062.5, 3562.5, 4312.5, 5812.5, 6812.5};
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_NEAR(chart.timesMs[i], times[i], 1e-6) << i;
    }
}

TEST(ChartTiming, ANegativeOffsetKeepsThePaceInForceAtTimeZero) {
    charttest::PictureScope scope;
    // 120 BPM from the header, 240 from the second 32nd of bar 1 (count 300), a note at bar 2
    // (count 9600). Offset -600 moves the changes to -600 and -300, both before time 0: from
    // there on the pace is 240 BPM (a count is 1/9600 s), so the note at 9000 is at 937.5 ms.
    const std::string chart = "#BPM 120\n#00103:00F0" + std::string(60, '0') + "\n#00211:0100\n";
    const Loaded late = load(chart, -600);
    EXPECT_EQ(late.counts, (std::vector<int64_t>{9000}));
    ASSERT_EQ(late.timesMs.size(), 1u);
    EXPECT_NEAR(late.timesMs[0], 937.5, 1e-6);
}

TEST(ChartTiming, WithoutTempoRowsTheSongRecordSetsThePace) {
    charttest::PictureScope scope;
    // 150.009 is cut to 150.00: a beat is 400 ms.
    const Loaded chart = load("#00111:0001\n#00211:01\n", 0, 150.009f);
    const std::vector<double> times = {800, 1600};
    ASSERT_EQ(chart.timesMs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(chart.timesMs[i], times[i], 1e-6);
    }
}

TEST(ChartTiming, AChartWithEveryLineRefusedPlaysWithoutNotes) {
    charttest::PictureScope scope;
    const Loaded chart = load("#BPM 0\n#00102:0\n#00111:ZZ\n#25711:01\n#00116:01\n");
    EXPECT_TRUE(chart.counts.empty());
}

TEST(ChartTiming, BarsOfFractionsThatFloatsCannotHoldExactly) {
    charttest::PictureScope scope;
    // 120 BPM, 4800 counts a second. Bars of 0.84, 0.42, 0.78 and 1.56 of a 4/4 bar are 8064,
    // 4032, 7488 and 14976 counts; a note at the start of each bar after them and one half-way
    // through the first.
    const Loaded chart = load(
        "#BPM 120\n#00102:0.84\n#00202:0.42\n#00302:0.78\n#00402:1.56\n"
        "#00111:0001\n#00211:01\n#00311:01\n#00411:01\n#00511:01\n");
    const std::vector<int64_t> counts = {4032, 8064, 12096, 19584, 34560};
    EXPECT_EQ(chart.counts, counts);
    // 34560 counts at 4800 a second: 7.2 s.
    ASSERT_EQ(chart.timesMs.size(), 5u);
    EXPECT_NEAR(chart.timesMs[4], 7200, 1e-6);
}

// Every note of every packaged chart: the time the chart tool and autoplay give it is the
// earliest at which the play clock reads its count.
TEST(ChartTiming, EveryPackagedNoteRoundTripsExactly) {
    charttest::PictureScope scope;
    const char* source = std::getenv("VELNARI_SOURCE_DIR");
    const std::filesystem::path assets = std::filesystem::path(source ? source : ".") / "assets";
    std::ifstream in(assets / "catalogue.json");
    ASSERT_TRUE(in) << (assets / "catalogue.json").string();
    std::stringstream text;
    text << in.rdbuf();
    picojson::value root;
    ASSERT_EQ(picojson::parse(root, text.str()), "");
    int notes = 0;
    for (const picojson::value& song : root.get("songs").get<picojson::array>()) {
        const int64_t id = song.get("id").get<int64_t>();
        const picojson::value& bpm = song.get("bpm");
        const double tempo = bpm.is<std::string>() ? std::stod(bpm.get<std::string>()) : bpm.get<double>();
        for (int difficulty = 1; difficulty <= 3; ++difficulty) {
            const std::filesystem::path file =
                assets / "note" / (std::to_string(id) + "-" + std::to_string(difficulty) + ".bms");
            std::ifstream chartFile(file, std::ios::binary);
            if (!chartFile) {
                continue;
            }
            SCOPED_TRACE(file.string());
            std::stringstream bms;
            bms << chartFile.rdbuf();
            for (int offset : {0, -1000, 1500}) {
                BmsConverter converter;
                ASSERT_TRUE(converter.convert(bms.str()));
                ChartPlanner chart;
                chart.recordBpm = static_cast<float>(tempo);
                chart.offsetCounts = offset;
                chart.chartRows = converter.chartRows;
                chart.plistContein();
                for (const ChartNote& note : chart.chartNotes()) {
                    const int64_t count = note.endCount;
                    if (count <= 0) {
                        continue;  // the clock never reads below 0
                    }
                    const double t = chart.getTimeFromCount(count);
                    ASSERT_EQ(chart.getCountFromTime(t), count);
                    ASSERT_LT(chart.getCountFromTime(std::nextafter(t, 0.0)), count);
                    ++notes;
                }
            }
        }
    }
    EXPECT_GT(notes, 0);
}

TEST(GameSceneChart, LoadsAChartFileForTheSelectedSong) {
    charttest::PictureScope scope;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velnari-chart-" + Vornix::createRandomString(10) + ".bms");
    std::ofstream(file, std::ios::binary) << kTempoChart;
    BridgeData::sharedData()->setSelectMusic({{"id", 12}, {"bpm", "120"}});
    GameScene* scene = GameScene::create();
    ASSERT_NE(scene, nullptr);
    scene->offsetCounts = 100;
    EXPECT_TRUE(scene->load(file.string().c_str()));
    EXPECT_EQ(scene->chartNotes().size(), 6u);
    EXPECT_EQ(scene->barList.size(), 5u);
    EXPECT_EQ(scene->barTableCount, 5);
    EXPECT_EQ(scene->chartEndCount, 4 * 9600 + 7200);
    EXPECT_EQ(scene->tempoCount, 3);  // bar 000 holds the fourth
    EXPECT_EQ(scene->tempoTable[1].count, 14400 + 100);
    EXPECT_EQ(scene->chartRows.back().songId, 12);
    EXPECT_EQ(BridgeData::sharedData()->getCurrentResult().noteCount, 6);
    // The first 100 counts run at 120 BPM too: at 2 s the clock is 100 counts short of bar 2.
    EXPECT_EQ(scene->getCountFromTime(2.0), 9600);
    EXPECT_EQ(scene->currentBpm, 120);

    // A pass that fails leaves the play without notes or bar lines.
    std::ofstream(file, std::ios::binary) << "#BPM 120\n#00111:01\n#00211:010\n";
    GameScene* broken = GameScene::create();
    EXPECT_FALSE(broken->load(file.string().c_str()));
    EXPECT_TRUE(broken->chartNotes().empty());
    EXPECT_TRUE(broken->barList.empty());
    EXPECT_EQ(broken->barTableCount, 0);
    std::filesystem::remove(file);

    GameScene* missing = GameScene::create();
    EXPECT_TRUE(missing->load((file.string() + ".gone").c_str()));
    EXPECT_TRUE(missing->chartNotes().empty());
    EXPECT_TRUE(missing->barList.empty());
}

}  // namespace
