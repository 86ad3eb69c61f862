/*
 * Feeds small chart texts to BmsConverter and compares the encoded rows and the reported problems
 * with expected ones. The first tests take single steps, naming a command and cutting text into
 * numbered lines; the later ones run convert() whole and read chartRows and problems from the
 * converter afterwards. A refused line or object is left out and convert() still returns true,
 * while a malformed line makes it return false with no header row. The header comes last, so row
 * counts include it.
 */
#include "charts/BmsConverter.h"

#include <gtest/gtest.h>

#include "shared/Vornix.h"

namespace {

using Severity = ChartProblem::Severity;

std::vector<std::string> infos(const std::vector<ChartRow>& rows) {
    std::vector<std::string> out;
    for (const ChartRow& row : rows) {
        out.push_back(row.info.format());
    }
    return out;
}

// The rows of one chart, without the header row at the end.
std::vector<std::string> rowsOf(const std::string& text, BmsConverter* keep = nullptr) {
    BmsConverter converter(7);
    EXPECT_TRUE(converter.convert(text));
    std::vector<std::string> out = infos(converter.chartRows);
    // Checked before the pop: if the last row were not the header, a note or tempo row would be
    // cut from the result.
    EXPECT_EQ(out.back().substr(0, 2), "01");
    out.pop_back();
    // The copy keeps its header row, and with it the bpm values that the formatted text does not
    // carry.
    if (keep) {
        *keep = converter;
    }
    return out;
}

// Matching is case-sensitive: #StageFile is 10, #STAGEFILE is unknown. Plain and numbered #BPM
// share 4. A # with five digits is bar data, -1, even without a value; four digits and a colon
// give -2, like the unknown names.
TEST(BmsCommand, PrefixesInOrder) {
    struct Case {
        const char* line;
        int command;
    };
    for (const Case c : {Case{"#PLAYER 1", 0}, {"#GENRE x", 1},      {"#TITLE x", 2},
                         {"#ARTIST x", 3},     {"#BPM 150", 4},      {"#BPM01 150", 4},
                         {"#MIDIFILE x", 5},   {"#PLAYLEVEL 3", 6},  {"#RANK 2", 7},
                         {"#VOLWAV 100", 8},   {"#TOTAL 300", 9},    {"#StageFile a.png", 10},
                         {"#WAV01 a.wav", 11}, {"#BMP01 a.bmp", 12}, {"#00111:01", -1},
                         {"#99999", -1},       {"#0011:01", -2},     {"#bpm 150", -2},
                         {"#STAGEFILE a", -2}, {"#LNTYPE 1", -2},    {"#", -2},
                         {"PLAYER", -2}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(BmsConverter::getCommand(c.line), c.command);
    }
}

TEST(BmsLines, SplitAtEveryBreakDroppingShortPiecesAndTheUnfinishedTail) {
    const std::string text = "#A1\r\n\r\nx\n#B2\r#C3\n\n#tail";
    const engine::VariantList pieces = Vornix::splitLine(text, "\n\r");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].asString(), "#A1");
    EXPECT_EQ(pieces[1].asString(), "#B2");
    EXPECT_EQ(pieces[2].asString(), "#C3");
    // Gives the same pieces as splitLine(), with line numbers that count the dropped lines too, so
    // a problem can point into the chart as written.
    const std::vector<BmsLine> lines = BmsConverter::splitLines(text);
    ASSERT_EQ(lines.size(), 3u);
    struct Case {
        int number;
        const char* text;
    };
    const Case expected[] = {{1, "#A1"}, {4, "#B2"}, {5, "#C3"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].number, expected[i].number);
        EXPECT_EQ(lines[i].text, expected[i].text);
    }
}

TEST(BmsRows, NotesFromObjects) {
    struct Case {
        const char* line;
        std::vector<std::string> rows;
    };
    // A note row reads 31, then bar index, position and number of positions in three digits each,
    // side, lane, two digits of kind and three of pair number. "#00213:0007" has its note second
    // of two in bar 002, so it gives 31 001 001 002 0 3 01 007. A 00 object only takes up a
    // position, and hold channels give kind 06 with the value as pair number.
    const Case cases[] = {
        // two taps of lane 1 at 0/4 and 2/4 of bar index 0
        {"#00111:01000100", {"310000000040101000", "310000020040101000"}},
        // two hold notes, pair 1, lane 1 at 0/8 and 4/8
        {"#00151:0100000001000000", {"310000000080106001", "310000040080106001"}},
        // 06 and 07 on a tap channel are taps keeping the value as pair number
        {"#00112:06", {"310000000010201006"}},
        {"#00213:0007", {"310010010020301007"}},
        // flicks, second player's side, a hold flick pair, lower case hexadecimal
        {"#00114:0305", {"310000000020403000", "310000010020405000"}},
        {"#00124:02", {"310000000011402000"}},
        {"#00165:0f", {"310000000011506015"}},
        // channel 1 makes nothing; bar 000 is never played
        {"#00101:01010101", {}},
        {"#00011:01", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The added break matters: a last line without one is left out with a warning.
        EXPECT_EQ(rowsOf(std::string(c.line) + "\n"), c.rows);
    }
}

TEST(BmsRows, HeaderRowCountsTheHighestBar) {
    BmsConverter converter(7);
    // Bar 5 holds only the empty object 00 and a lower bar follows it, yet the header says 005.
    ASSERT_TRUE(converter.convert("#TITLE song\n#00311:01\n#00511:00\n#00211:01\n"));
    ASSERT_FALSE(converter.chartRows.empty());
    const ChartRow& header = converter.chartRows.back();
    EXPECT_EQ(header.info.format(), "0100507");
    EXPECT_EQ(header.songId, 7);
    EXPECT_TRUE(converter.problems.empty());
}

TEST(BmsRows, BarLengthsAsFractions) {
    struct Case {
        const char* value;
        const char* row;
        bool warned;
    };
    for (const Case c : {Case{"0.75", "110000304", false},
                         {"1.5", "110000604", false},
                         {"0.8125", "110001316", false},
                         {"2", "110000804", false},
                         {"0.015625", "110000164", false},
                         // not a power-of-two fraction: the closest of two digits, exact here
                         {"0.1", "110000110", false},
                         {"0.3", "110000310", false},
                         // 25/1: 100/4 needs three digits
                         {"25", "110002501", false},
                         // 0.333 is 3196.8 counts; 1/3 is 3200: played differently, so warned
                         {"0.333", "110000103", true}}) {
        SCOPED_TRACE(c.value);
        BmsConverter converter;
        ASSERT_TRUE(converter.convert(std::string("#00102:") + c.value + "\n"));
        ASSERT_EQ(converter.chartRows.size(), 2u);
        EXPECT_EQ(converter.chartRows[0].info.format(), c.row);
        EXPECT_EQ(converter.problems.size(), c.warned ? 1u : 0u);
        for (const ChartProblem& p : converter.problems) {
            EXPECT_EQ(p.severity, Severity::Warning);
        }
    }
}

// A tempo row reads 21, then bar index, position and number of positions in three digits each; the
// tempo itself is in the row's bpm. Channel 03 holds it as a hexadecimal pair, channel 08 names a
// numbered #BPM line. F0 is second of eight pairs, so 1/8, and 0a second of two, so 1/2.
TEST(BmsRows, TemposInChartOrderAfterTheNotes) {
    BmsConverter converter;
    const std::vector<std::string> rows = rowsOf(
        "#BPM01 180\n#00208:01\n#BPM 150\n#00103:B4\n#00111:01\n#00103:000a\n#00103:00F0000000000000\n",
        &converter);
    const std::vector<std::string> expected = {
        "310000000010101000",  // the note first
        "21000000000",         // #BPM 150 at the very start
        "21000000001",         // B4 = 180 at the start of bar index 0, after the initial one
        "21000001008",         // F0 = 240 at 1/8, before the change at 1/2 written earlier
        "21000001002",         // 0A = 10 at 1/2
        "21001000001",         // #BPM01 at the start of bar index 1
    };
    EXPECT_EQ(rows, expected);
    // Compared from row 1 on, because row 0 is the note.
    const float bpms[] = {150, 180, 240, 10, 180};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(converter.chartRows[i + 1].bpm, bpms[i]);
    }
}

struct Refusal {
    const char* chart;
    int line;
    Severity severity;
    size_t rowsLeft;  // rows besides the header
};

TEST(BmsRefusals, EachIsReportedWithItsLineAndLeftOut) {
    const std::string longValue(1024, '1');
    const std::string longTitle = "#TITLE " + std::string(1100, 'x');
    const std::string longData = "#00111:" + longValue;
    // rowsLeft shows how much a refusal takes with it: 0G01 loses 0G but keeps 01, and -101 is cut
    // into -1 and 01 in the same way. Bar 257 is refused while bar 256 still makes its note.
    const Refusal cases[] = {
        {"#25711:01\n#25611:01\n", 1, Severity::Error, 1},  // bar 257 is past the table
        {"#BPM 0\n#00111:01\n", 1, Severity::Error, 1},     // a stopped clock
        {"#BPM -5\n", 1, Severity::Error, 0},
        {"#BPM 10000\n", 1, Severity::Error, 0},
        {"#BPM nan\n", 1, Severity::Error, 0},
        {"#BPM inf\n", 1, Severity::Error, 0},
        {"#BPM 1e999\n", 1, Severity::Error, 0},
        {"#TITLE t\n#BPM 1e-300\n", 2, Severity::Error, 0},  // 0 as the float the loader keeps
        {"#BPM01 1e-50\n", 1, Severity::Error, 0},
        {"#BPM 9999.001\n", 1, Severity::Error, 0},  // above 9999 even as a float
        {"#BPM 150abc\n", 1, Severity::Error, 0},
        {"#BPMZZ 150\n", 1, Severity::Error, 0},
        {"#BPM01 0\n", 1, Severity::Error, 0},
        {"#BPM01 120\n#00108:02\n", 2, Severity::Error, 0},  // an undefined index
        {"#BPM:150\n", 1, Severity::Warning, 0},
        {"#00102:0\n", 1, Severity::Error, 0},  // bar lengths keep 4/4
        {"#00102:-1\n", 1, Severity::Error, 0},
        {"#00102:100\n", 1, Severity::Error, 0},
        {"#00102:nan\n", 1, Severity::Error, 0},
        {"#00102:x\n", 1, Severity::Error, 0},
        {"#00111:0G01\n", 1, Severity::Error, 1},  // not hexadecimal
        {"#00111:-101\n", 1, Severity::Error, 1},
        {"#00111:64\n", 1, Severity::Error, 0},            // 100: no two-digit kind
        {"#00111:08\n", 1, Severity::Warning, 0},          // kind 8: nothing plays it
        {"#00151:10\n", 1, Severity::Warning, 0},          // 16 on a hold channel
        {"#00116:01\n", 1, Severity::Warning, 0},          // lane 6
        {"#00110:01\n", 1, Severity::Warning, 0},          // lane 0
        {"#00168:01\n", 1, Severity::Warning, 0},          // lane 8
        {"#00131:01\n", 1, Severity::Warning, 1},          // made on lane 1, but warned
        {"#00011:01\n", 1, Severity::Warning, 0},          // bar 000
        {"#TITLE a\n#00111:01", 2, Severity::Warning, 0},  // unfinished last line
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.chart);
        BmsConverter converter;
        EXPECT_TRUE(converter.convert(c.chart));
        ASSERT_EQ(converter.problems.size(), 1u);
        EXPECT_EQ(converter.problems[0].line, c.line);
        EXPECT_EQ(converter.problems[0].severity, c.severity);
        EXPECT_EQ(converter.chartRows.size(), c.rowsLeft + 1);
    }
    // The over-long line is dropped whole with one problem, and the note after it still makes its
    // row: note plus header is 2.
    for (const std::string& chart : {longTitle + "\n#00111:01\n", longData + "\n#00111:01\n"}) {
        BmsConverter converter;
        EXPECT_TRUE(converter.convert(chart));
        ASSERT_EQ(converter.problems.size(), 1u);
        EXPECT_EQ(converter.problems[0].line, 1);
        EXPECT_EQ(converter.chartRows.size(), 2u);
    }
}

// What a message quotes of the chart is short and escaped: no control byte reaches a terminal.
TEST(BmsRefusals, MessagesQuoteAShortEscapedExcerpt) {
    struct Case {
        std::string chart, message;
    };
    // Control and non-ASCII bytes appear as \x and two upper-case digits. The quoted value stops
    // at 40 characters followed by dots, so three million nines still give a short message.
    for (const Case& c : {
             Case{"#BPM \x1b[2J\x07\n",
                  "#BPM '\\x1B[2J\\x07' is not a tempo above 0 and at most 9999; line ignored"},
             Case{"#BPM " + std::string(3'000'000, '9') + "\n",
                  "#BPM '" + std::string(40, '9') +
                      "...' is not a tempo above 0 and at most 9999; line ignored"},
             Case{"#00102:\xff\xfe\n",
                  "bar length '\\xFF\\xFE' is not a number above 0 and below 100; the bar stays 4/4"},
             Case{"#00111:0\x01\n", "object '0\\x01' is not two hexadecimal digits; object ignored"},
             Case{"#bpm\t150\n", "'#bpm' is not read: commands are upper case (#BPM)"},
             Case{"#BPM\x01\x02 150\n",
                  "#BPM\\x01\\x02 is not numbered with two hexadecimal digits; line ignored"},
             Case{"#00111\x1b\n", "line '#00111\\x1B' has no value; the chart does not load"},
         }) {
        SCOPED_TRACE(c.message);
        BmsConverter converter;
        converter.convert(c.chart);
        ASSERT_FALSE(converter.problems.empty());
        EXPECT_EQ(converter.problems.back().message, c.message);
    }
}

TEST(BmsRefusals, MalformedLinesStopTheLoad) {
    struct Case {
        const char* chart;
        int line;
    };
    // Two faults stop a load here: a known command or bar line with no value, and bar data with an
    // odd number of digits, such as 010, which cannot be cut into pairs.
    for (const Case c : {Case{"#TITLE a\n#PLAYER\n#00111:01\n", 2},
                         {"#00111\n", 1},
                         {"#00111:010\n", 1},
                         {"#00111:01\n#00211:1\n", 2}}) {
        SCOPED_TRACE(c.chart);
        BmsConverter converter;
        EXPECT_FALSE(converter.convert(c.chart));
        ASSERT_FALSE(converter.problems.empty());
        EXPECT_EQ(converter.problems.back().line, c.line);
        EXPECT_TRUE(converter.problems.back().isError());
        // No header row: the loader has nothing to build bars from.
        for (const std::string& info : infos(converter.chartRows)) {
            // The header's code starts with 01, while length, tempo and note rows start with 1, 2
            // and 3.
            EXPECT_NE(info[0], '0');
        }
    }
}

TEST(BmsRefusals, SkippedCommandsAndIgnoredLines) {
    BmsConverter converter;
    // Unknown commands pass in silence even without a value, as #LNOBJ shows, whereas a bare
    // #PLAYER stops the load.
    ASSERT_TRUE(converter.convert("#LNTYPE 1\n#LNOBJ\nplain text\n#WAV01 a.wav\n\n#00111:01\n"));
    EXPECT_TRUE(converter.problems.empty());
    EXPECT_EQ(converter.chartRows.size(), 2u);
}

TEST(BmsRefusals, AtMost512TempoChanges) {
    std::string objects;
    for (int i = 0; i < 300; ++i) {
        objects += "78";
    }
    const std::string chart = "#BPM 120\n#00103:" + objects + "\n#00203:" + objects + "\n";
    BmsConverter converter;
    ASSERT_TRUE(converter.convert(chart));
    EXPECT_EQ(converter.chartRows.size(), 513u);
    ASSERT_EQ(converter.problems.size(), 1u);
    EXPECT_EQ(converter.problems[0].line, 3);
}

}  // namespace
