#include "charts/ChartLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "ChartTestSupport.h"
#include "charts/Bar.h"
#include "charts/BmsConverter.h"
#include "charts/Note.h"

namespace {

// A row written down as its text; one that cannot be read means nothing.
ChartRowInfo fields(const std::string& info) {
    return ChartRowInfo::parse(info).value_or(ChartRowInfo::unreadable());
}
ChartRow row(const std::string& info) {
    return ChartRow{fields(info), std::nullopt, std::nullopt};
}
ChartRow tempoRow(const std::string& info, float bpm) {
    return ChartRow{fields(info), bpm, std::nullopt};
}
// A note row: bar index, position, split, line, kind, pair number.
ChartRow noteRow(int bar, int position, int split, int line, int kind, int pairNo) {
    char info[32];
    std::snprintf(info, sizeof info, "31%03i%03i%03i0%i%02i%03i", bar, position, split, line, kind, pairNo);
    return row(info);
}

class ChartLoaderTest : public ::testing::Test {
  protected:
    charttest::PictureScope scope;
    ChartLoader chart;
};

TEST_F(ChartLoaderTest, NoHeaderRowMakesNoBars) {
    chart.chartRows = {row("110000304"), noteRow(0, 0, 1, 1, 1, 0)};
    chart.plistContein();
    EXPECT_EQ(chart.barTableCount, 0);
    EXPECT_EQ(chart.barsCreated, 0);
    EXPECT_TRUE(chart.barList.empty());
    EXPECT_EQ(chart.chartEndCount, 0);
    ASSERT_EQ(chart.chartNotes().size(), 1u);
}

TEST_F(ChartLoaderTest, BarTableFromBarRows) {
    chart.offsetCounts = 300;
    chart.chartRows = {row("110010304"), row("110021316"), row("0100301")};
    chart.plistContein();
    struct Case {
        int64_t start, length;
        int numerator, denominator;
        float ratio;
    };
    const Case expected[] = {
        {0, 9600, 4, 4, 1.0f}, {9600, 7200, 3, 4, 0.75f}, {16800, 7800, 13, 16, 0.8125f}};
    ASSERT_EQ(chart.barTableCount, 3);
    ASSERT_EQ(chart.barList.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const BarRecord& bar = chart.barTable[i];
        EXPECT_EQ(bar.barNo, i + 1);
        EXPECT_EQ(bar.startCount, expected[i].start);
        EXPECT_EQ(bar.lengthCounts, expected[i].length);
        EXPECT_EQ(bar.numerator, expected[i].numerator);
        EXPECT_EQ(bar.denominator, expected[i].denominator);
        EXPECT_EQ(bar.lengthRatio, expected[i].ratio);
        // Bar lines carry the timing offset, the table does not.
        EXPECT_EQ(chart.barList[i]->getEndCount(), expected[i].start + 300);
        EXPECT_EQ(chart.barList[i]->getBarNo(), i);
    }
    EXPECT_EQ(chart.chartEndCount, 24600);
    EXPECT_EQ(chart.barList[0]->getOpacity(), 0);
    EXPECT_EQ(chart.barList[1]->getOpacity(), 255);
}

TEST_F(ChartLoaderTest, TemposInChartOrderWithTiesInRowOrder) {
    chart.offsetCounts = -100;
    chart.chartRows = {row("0100201"),
                       tempoRow("21000001002", 90),   // 1/2 of bar 0
                       tempoRow("21000000000", 120),  // the initial tempo
                       tempoRow("21000001008", 60),   // 1/8 of bar 0
                       tempoRow("21000000004", 150),  // 0/4 of bar 0: ties with the initial tempo
                       tempoRow("21001003004", 200)};
    const TempoKey lowest = ChartLoader::bpmKeepMin({chart.chartRows[1], chart.chartRows[3]});
    EXPECT_EQ(lowest, (TempoKey{0, 1, 8}));
    chart.plistContein();
    struct Case {
        int64_t count;
        float bpm;
    };
    const Case expected[] = {{-100, 120}, {-100, 150}, {1100, 60}, {4700, 90}, {9600 + 7200 - 100, 200}};
    ASSERT_EQ(chart.tempoCount, 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chart.tempoTable[i].count, expected[i].count);
        EXPECT_EQ(chart.tempoTable[i].bpm, expected[i].bpm);
    }
}

TEST_F(ChartLoaderTest, RowsThatDoNotFitAreLeftOut) {
    std::vector<ChartRow> rows = {row("0199901"),        // 999 bars: the table holds 256
                                  row("012"),            // too short to read
                                  tempoRow("", 120.0f),  // no fields
                                  row("x"),
                                  row("1125603"),                // bar row cut short
                                  row("110000000"),              // 0/0: keeps 4/4
                                  row("310000000010101000"),     // valid flag 0: no effect
                                  row("410000000010101000"),     // no such row type
                                  noteRow(256, 0, 1, 1, 1, 0),   // past the bar table
                                  noteRow(0, 0, 1, 6, 1, 0),     // lane 6
                                  noteRow(0, 0, 1, 0, 1, 0),     // lane 0
                                  noteRow(0, 0, 1, 1, 8, 0),     // kind 8
                                  noteRow(0, 0, 1, 1, 0, 0),     // kind 0
                                  tempoRow("21256000000", 120),  // past the table
                                  tempoRow("21000000000", 0),    // would stop the clock
                                  tempoRow("21000000000", -3),
                                  noteRow(1, 1, 2, 3, 1, 0)};
    rows[6] = row("300000000010101000");
    for (int i = 0; i < 600; ++i) {
        rows.push_back(tempoRow("21000000000", 100 + i));
    }
    chart.chartRows = rows;
    chart.plistContein();
    EXPECT_EQ(chart.barTableCount, 256);
    EXPECT_EQ(chart.barsCreated, 256);
    EXPECT_EQ(chart.barTable[0].lengthCounts, 9600);
    EXPECT_EQ(chart.chartEndCount, 256 * 9600);
    EXPECT_EQ(chart.tempoCount, 512);
    EXPECT_EQ(chart.tempoTable[0].bpm, 100);
    EXPECT_EQ(chart.tempoTable[511].bpm, 611);
    ASSERT_EQ(chart.chartNotes().size(), 1u);
    EXPECT_EQ(chart.chartNotes()[0].endCount, 9600 + 4800);
}

TEST_F(ChartLoaderTest, ThreeNotesShareTheScoreExactly) {
    chart.chartRows = {row("0100101"), noteRow(0, 0, 4, 1, 1, 0), noteRow(0, 1, 4, 2, 1, 0),
                       noteRow(0, 2, 4, 3, 1, 0)};
    chart.plistContein();
    ASSERT_EQ(chart.chartNotes().size(), 3u);
    EXPECT_EQ(chart.chartNotes()[0].scoreVol, 333334);
    EXPECT_EQ(chart.chartNotes()[1].scoreVol, 333333);
    EXPECT_EQ(chart.chartNotes()[2].scoreVol, 333333);
}

TEST_F(ChartLoaderTest, ScoreSharesAlwaysSumToAMillion) {
    for (int n : {1, 2, 7, 999, 1000, 1001, 1500}) {
        SCOPED_TRACE(n);
        ChartLoader loader;
        loader.chartRows = {row("0125601")};
        for (int i = 0; i < n; ++i) {
            loader.chartRows.push_back(noteRow(i / 64, i % 64, 64, 1 + i % 5, 1, 0));
        }
        loader.plistContein();
        ASSERT_EQ(loader.chartNotes().size(), static_cast<size_t>(n));
        int64_t sum = 0;
        for (const ChartNote& note : loader.chartNotes()) {
            sum += note.scoreVol;
        }
        EXPECT_EQ(sum, 1000000);
        EXPECT_LE(loader.chartNotes().front().scoreVol - loader.chartNotes().back().scoreVol, 1);
    }
}

TEST_F(ChartLoaderTest, NotesGetSerialNumbersCountedInTheResult) {
    BridgeData::sharedData()->getCurrentResult().noteCount = 10;
    chart.chartRows = {row("0100101"), noteRow(0, 0, 2, 1, 1, 0), noteRow(0, 1, 2, 2, 6, 1)};
    chart.plistContein();
    ASSERT_EQ(chart.chartNotes().size(), 2u);
    EXPECT_EQ(chart.chartNotes()[0].noteNo, 11);
    EXPECT_EQ(chart.chartNotes()[1].noteNo, 12);
    EXPECT_EQ(BridgeData::sharedData()->getCurrentResult().noteCount, 12);
}

// A note's sprite is made only when the note is first shown, then stays until taken off the
// field; the notes' layer draws them in the play's order whenever each was made.
TEST_F(ChartLoaderTest, ANoteSpriteIsMadeWhenTheNoteIsFirstShown) {
    chart.chartRows = {row("0100201"), noteRow(0, 0, 4, 1, 1, 0), noteRow(0, 1, 4, 2, 1, 0),
                       noteRow(1, 0, 4, 3, 1, 0)};
    chart.plistContein();
    EXPECT_EQ(chart.notesMade(), 0u);
    EXPECT_EQ(chart.shownNote(0), nullptr);
    Note* last = chart.showNote(2);
    Note* first = chart.showNote(0);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(chart.showNote(0), first);
    EXPECT_EQ(chart.notesMade(), 2u);
    EXPECT_EQ(chart.shownNote(1), nullptr);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(first->getPosition().y, 1074);
    EXPECT_EQ(first->getScoreVol(), chart.chartNotes()[0].scoreVol);
    EXPECT_EQ(first->getPlayIndex(), 0);
    engine::Node* layer = first->getParent();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getParent(), chart.getChartLayer());
    EXPECT_EQ(layer->getLocalZOrder(), 6);
    layer->sortChildrenIfNeeded();
    ASSERT_EQ(layer->getChildrenCount(), 2u);
    EXPECT_EQ(layer->getChildren()[0].get(), first);  // drawn first though made last
    // It enters one 4/4 bar before its time at speed 1.
    EXPECT_FALSE(chart.entersBy(2, 9600 - 9600 - 1));
    EXPECT_TRUE(chart.entersBy(2, 0));
    chart.dropNote(0);
    EXPECT_EQ(chart.shownNote(0), nullptr);
    EXPECT_EQ(chart.showNote(0), nullptr);  // taken off the field for good
    EXPECT_EQ(layer->getChildrenCount(), 1u);
}

TEST_F(ChartLoaderTest, HoldPairing) {
    // Lane 1, pair 1: three hold notes; the first two pair, the third stays alone. Lane 2,
    // pair 3: written end first, ends in a down flick. Lane 3, pair 1 at one count never pairs.
    // Lane 4, pair 2 ends in an up flick.
    chart.chartRows = {row("0100201"),
                       noteRow(0, 0, 4, 1, 6, 1),
                       noteRow(0, 2, 4, 1, 6, 1),
                       noteRow(1, 0, 4, 1, 6, 1),
                       noteRow(1, 3, 4, 2, 6, 3),
                       noteRow(1, 1, 4, 2, 6, 3),
                       noteRow(0, 1, 4, 3, 6, 1),
                       noteRow(0, 1, 4, 3, 6, 1),
                       noteRow(0, 0, 4, 4, 6, 2),
                       noteRow(0, 3, 4, 4, 6, 2),
                       noteRow(0, 0, 4, 5, 1, 0)};
    chart.plistContein();
    ASSERT_EQ(chart.chartNotes().size(), 10u);
    EXPECT_EQ(chart.chartNotes()[0].kind, 1);  // the tap comes first, then the holds in order
    struct Case {
        int kind;
        bool paired;
        int64_t holdTime;
        int connectedTo;
    };
    const Case expected[] = {{6, true, 4800, 2},   {7, true, 0, -1},    {6, false, 9600, -1},
                             {3, true, 0, -1},     {6, true, 16800, 4}, {6, false, 2400, -1},
                             {6, false, 2400, -1}, {6, true, 7200, 9},  {2, true, 0, -1}};
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const ChartNote& planned = chart.chartNotes()[i + 1];
        EXPECT_EQ(planned.kind, expected[i].kind);
        EXPECT_EQ(planned.holdData, expected[i].paired);
        if (expected[i].kind == 6) {
            EXPECT_EQ(planned.holdTime, expected[i].holdTime);
            EXPECT_EQ(planned.connected, expected[i].connectedTo);
        }
        // Shown, each sprite is what the plan says: ends lose their bar, an unpaired start hides
        // its bar, a start holds its end.
        Note* note = chart.showNote(i + 1);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->getKind(), expected[i].kind);
        EXPECT_EQ(note->getHoldData(), expected[i].paired);
        if (expected[i].kind == 6) {
            EXPECT_EQ(note->getHoldTime(), expected[i].holdTime);
        }
        if (expected[i].connectedTo >= 0) {
            EXPECT_EQ(note->getConnectedNote(), chart.showNote(static_cast<size_t>(expected[i].connectedTo)));
        } else if (expected[i].kind == 6) {
            EXPECT_EQ(note->getConnectedNote(), nullptr);
        }
        if (expected[i].kind != 6) {
            EXPECT_EQ(note->getHoldBar(), nullptr);
        } else if (!expected[i].paired) {
            EXPECT_FALSE(note->getHoldBar()->isVisible());
        }
    }
    EXPECT_EQ(chart.showNote(9)->getRotation(), 0);
}

TEST_F(ChartLoaderTest, NotesWithoutTheirPictureAreNotCounted) {
    scope.pictures.missing = {"game/2.png", "game/bar.png"};
    chart.chartRows = {row("0100201"), noteRow(0, 0, 4, 1, 1, 0), noteRow(0, 1, 4, 2, 2, 0),
                       noteRow(0, 2, 4, 3, 5, 0), noteRow(0, 3, 4, 4, 1, 0)};
    chart.plistContein();
    EXPECT_TRUE(chart.barList.empty());
    EXPECT_EQ(chart.barTableCount, 2);
    EXPECT_EQ(chart.chartEndCount, 19200);
    ASSERT_EQ(chart.chartNotes().size(), 2u);
    EXPECT_EQ(chart.chartNotes()[0].scoreVol + chart.chartNotes()[1].scoreVol, 1000000);
    EXPECT_EQ(BridgeData::sharedData()->getCurrentResult().noteCount, 2);
}

TEST_F(ChartLoaderTest, CountFromTime) {
    chart.recordBpm = 120;
    struct Case {
        double seconds;
        int64_t count;
    };
    for (const Case c : {Case{1.0, 4800}, {0.5, 2400}, {0, 0}, {-0.001, 0}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(chart.getCountFromTime(c.seconds), c.count);
        EXPECT_EQ(chart.currentBpm, 120);
    }
    chart.tempoTable[0] = {0, 120};
    chart.tempoTable[1] = {9600, 60};
    chart.tempoCount = 2;
    for (const Case c : {Case{2.0, 9600}, {3.0, 12000}, {1.0, 4800}, {-1, 0}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(chart.getCountFromTime(c.seconds), c.count);
        EXPECT_NEAR(chart.getTimeFromCount(c.count), std::max(0.0, c.seconds), 1e-9);
    }
    chart.getCountFromTime(2.0);
    EXPECT_EQ(chart.currentBpm, 60);  // exactly on the change: the new tempo is in force
    chart.getCountFromTime(1.999);
    EXPECT_EQ(chart.currentBpm, 120);
}

TEST_F(ChartLoaderTest, SongTempoIsCutToHundredths) {
    chart.recordBpm = 150.129f;
    EXPECT_NEAR(chart.songTempo(), 150.12, 1e-9);
    chart.getCountFromTime(0);
    EXPECT_NEAR(chart.currentBpm, 150.12, 1e-9);
}

TEST_F(ChartLoaderTest, BeforeTheFirstChangeItsTempoApplies) {
    chart.recordBpm = 60;
    chart.tempoTable[0] = {4800, 240};
    chart.tempoCount = 1;
    // 4800 counts at 240 BPM take half a second; the song's own 60 BPM is not used.
    EXPECT_EQ(chart.getCountFromTime(0.25), 2400);
    EXPECT_DOUBLE_EQ(chart.getTimeFromCount(4800), 0.5);
}

}  // namespace

namespace {

// A bar of n/d is 9600 × n ÷ d counts in whole numbers. In single precision 21/25 came to
// 8063.999 and was cut to 8063: every later note a count early.
TEST_F(ChartLoaderTest, BarLengthsAreExactFractionsOfAWholeBar) {
    // 0.84 = 21/25, 0.42 = 21/50, 0.78 = 39/50, 1.56 = 39/25, then a 4/4 bar.
    chart.chartRows = {row("0100501"),   row("110002125"), row("110012150"),
                       row("110023950"), row("110033925"), noteRow(4, 0, 1, 1, 1, 0)};
    chart.plistContein();
    struct Case {
        int64_t start, length;
    };
    // 9600 × 21 / 25 = 8064; × 21 / 50 = 4032; × 39 / 50 = 7488; × 39 / 25 = 14976.
    const Case expected[] = {{0, 8064}, {8064, 4032}, {12096, 7488}, {19584, 14976}, {34560, 9600}};
    ASSERT_EQ(chart.barTableCount, 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chart.barTable[i].startCount, expected[i].start);
        EXPECT_EQ(chart.barTable[i].lengthCounts, expected[i].length);
    }
    EXPECT_EQ(chart.chartEndCount, 34560 + 9600);
    ASSERT_EQ(chart.chartNotes().size(), 1u);
    EXPECT_EQ(chart.chartNotes()[0].endCount, 34560);
}

// The time of a count reads back as that very count, and a moment earlier as less: with tempos
// (0, 120) and (9600, 180), count 19200 used to come back as 19199.
TEST_F(ChartLoaderTest, TimeFromCountIsTheEarliestTimeTheClockReadsIt) {
    chart.tempoTable[0] = {0, 120};
    chart.tempoTable[1] = {9600, 180};
    chart.tempoCount = 2;
    // 9600 counts at 120 BPM are 2 s; 9600 more at 180 BPM (7200 counts a second) 4/3 s.
    EXPECT_NEAR(chart.getTimeFromCount(19200), 2.0 + 4.0 / 3.0, 1e-12);
    EXPECT_EQ(chart.getCountFromTime(chart.getTimeFromCount(19200)), 19200);

    // Several changes, some between whole counts of time and none on a round number.
    chart.tempoTable[2] = {13001, 97.3f};
    chart.tempoTable[3] = {20011, 240};
    chart.tempoTable[4] = {33333, 61.7f};
    chart.tempoTable[5] = {41000, 333.33f};
    chart.tempoCount = 6;
    for (int64_t count = 1; count <= 60000; ++count) {
        const double t = chart.getTimeFromCount(count);
        ASSERT_EQ(chart.getCountFromTime(t), count) << "count " << count;
        ASSERT_LT(chart.getCountFromTime(std::nextafter(t, 0.0)), count) << "count " << count;
    }
    EXPECT_EQ(chart.getTimeFromCount(0), 0);
}

}  // namespace

namespace {

// The clock walked change by change through the table, as it is defined: the sum of each
// change's time in order, the first change reached later than the time stops the walk.
int64_t walkedCount(const ChartLoader& chart, double seconds) {
    int64_t baseCount = 0;
    double baseTime = 0;
    double tempo = chart.tempoTable[0].bpm;
    for (int i = 0; i < chart.tempoCount; ++i) {
        const double t =
            baseTime + static_cast<double>(chart.tempoTable[i].count - baseCount) / (tempo / 60.0) / 2400.0;
        if (t > seconds) {
            break;
        }
        tempo = chart.tempoTable[i].bpm;
        baseCount = chart.tempoTable[i].count;
        baseTime = t;
    }
    return baseCount + static_cast<int64_t>((seconds - baseTime) * 2400.0 * tempo / 60.0);
}

// The clock finds its place in the table by a search over the times of the changes; what it
// reads must be what the walk reads, to the last bit, on and between the changes.
TEST_F(ChartLoaderTest, TheClockReadsWhatAWalkOfTheTableReads) {
    int64_t count = 0;
    for (int i = 0; i < ChartLoader::kMaxTempos; ++i) {
        // Uneven steps and tempos, two changes at one count now and then.
        count += i % 7 == 3 ? 0 : 97 + (i * 7919) % 3001;
        chart.tempoTable[i] = {count, 40.0f + static_cast<float>((i * 104729) % 9000) / 7.0f};
    }
    chart.tempoCount = ChartLoader::kMaxTempos;
    const double end = chart.getTimeFromCount(count + 5000);
    for (int step = 0; step <= 20000; ++step) {
        const double seconds = end * step / 20000;
        ASSERT_EQ(chart.getCountFromTime(seconds), walkedCount(chart, seconds)) << seconds;
    }
    for (int i = 0; i < chart.tempoCount; ++i) {
        // Exactly on each change, and one step either side of it.
        const double t = chart.getTimeFromCount(chart.tempoTable[i].count);
        for (const double s : {std::nextafter(t, 0.0), t, std::nextafter(t, 1e9)}) {
            ASSERT_EQ(chart.getCountFromTime(s), walkedCount(chart, s)) << i;
        }
    }
}

// The table is the play's to fill: a change written after the clock has read it is heeded.
TEST_F(ChartLoaderTest, AChangeWrittenIntoTheTableLaterIsHeeded) {
    chart.tempoTable[0] = {0, 120};
    chart.tempoTable[1] = {9600, 60};
    chart.tempoCount = 2;
    EXPECT_EQ(chart.getCountFromTime(3.0), 12000);
    EXPECT_DOUBLE_EQ(chart.getTimeFromCount(12000), 3.0);
    chart.tempoTable[1] = {9600, 240};
    EXPECT_EQ(chart.getCountFromTime(3.0), 9600 + 9600);
    EXPECT_DOUBLE_EQ(chart.getTimeFromCount(19200), 3.0);
    chart.tempoTable[1] = {4800, 240};  // earlier, same tempo
    EXPECT_EQ(chart.getCountFromTime(1.0), 4800);
    EXPECT_EQ(chart.getCountFromTime(2.0), 4800 + 9600);
}

}  // namespace
