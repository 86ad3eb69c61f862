#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "charts/ChartProblem.h"
#include "charts/ChartRow.h"

// One line of a chart file with its line number: a view into the file's text, which must outlive it.
struct BmsLine {
    int number = 0;
    std::string_view text;
};

// Turns BMS chart text into chart rows: a header pass for the tempo commands and bar lengths,
// then a data pass for the tempo and note objects. Everything the game cannot play is left out
// and reported in `problems`; nothing ever writes past a table or a row field.
class BmsConverter {
  public:
    static constexpr int kMaxBars = 256;
    static constexpr int kMaxTempoRows = 512;
    static constexpr size_t kMaxValueLength = 1023;
    static constexpr double kMaxBpm = 9999.0;

    explicit BmsConverter(int songId = 0) : songId(songId) {}

    // The same pieces as Vornix::splitLine(text, "\n\r"), each with the line it came from
    // (a CRLF pair or a lone CR or LF ends a line). The pieces are views into `text`.
    static std::vector<BmsLine> splitLines(std::string_view text);

    // Both passes and the header row; false when a pass failed (the rows are then unusable).
    bool convert(std::string_view text);

    bool loadHeader(const std::vector<BmsLine>& lines);
    bool loadBmsData(const std::vector<BmsLine>& lines);

    // The command number of a line that starts with '#': 0 to 12 for the commands read here,
    // -1 for a data line (#bbbcc), -2 for anything else.
    static int getCommand(const char* line);
    static int getCommand(std::string_view line);

    void bmsToPlistHeader();
    void bmsToPlistBar(int barIndex, int channel, int numerator, int denominator);
    void bmsToPlistBpm(int barIndex, int channel, int split, int position, float bpm);
    void bmsToPlistNotes(int barIndex, int channel, int value, int split, int position);
    void bpmOrderChange();

    // The fraction n/d (both 1 to 99) that a bar-length ratio is stored as: the power-of-two
    // denominator search from 4/4 when it ends in two digits, else the closest such fraction.
    struct Fraction {
        int numerator;
        int denominator;
        bool exact;
    };
    static Fraction barFraction(float ratio);

    int songId;
    std::vector<ChartRow> chartRows;
    std::vector<int> rowLines;  // source line of each chart row (0 for the header row)
    std::vector<ChartRow> tempoRows;
    std::vector<int> tempoRowLines;
    float bpmDefinitions[256] = {};
    bool bpmDefined[256] = {};
    int32_t bmsBarCount = 0;
    std::vector<ChartProblem> problems;
    bool lastLineUnfinished = false;

  private:
    int currentLine_ = 0;
    int tempoRowsMade_ = 0;
    std::set<std::string> reportedOnLine_;

    void beginLine(int number);
    void report(ChartProblem::Severity severity, std::string message);
    // The text after a line's first separator (space, tab or ':'); false, reported, without one.
    bool findValue(std::string_view text, std::string_view& value);
    // A tempo from the file: a finite number above 0 and at most 9999 in the single precision the
    // loader keeps it in (1e-300 is 0 there, and refused), or nothing.
    static bool readTempo(std::string_view text, float& bpm);
};
