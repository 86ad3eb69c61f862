#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "charts/ChartRow.h"
#include "rules/PlayNote.h"
#include "rules/TempoTable.h"

// One bar of the chart.
struct BarRecord {
    int32_t barNo = 0;  // bar index + 1
    int64_t startCount = 0;
    int64_t lengthCounts = 0;
    float lengthRatio = 1.0f;  // in 4/4 bars
    int32_t numerator = 4;
    int32_t denominator = 4;
};

// Where a tempo row lies in the chart: its bar, then the fraction position / split.
struct TempoKey {
    int barIndex = 0;
    int64_t position = 0;
    int64_t split = 1;

    bool operator<(const TempoKey& o) const {
        if (barIndex != o.barIndex) {
            return barIndex < o.barIndex;
        }
        return position * o.split < o.position * split;
    }
    bool operator==(const TempoKey& o) const { return !(*this < o) && !(o < *this); }

    // The key of a tempo row (0 within its bar when its position or split is 0).
    static TempoKey of(const ChartRow& row);
    static TempoKey at(int barIndex, int position, int split);
};

// Tempo rows in chart order: the earliest first, rows at one position in the order they came in.
// Returns the row indices in that order.
std::vector<size_t> chartOrder(const std::vector<TempoKey>& keys);

// One note as the chart makes it: where it lies, what it is, and, once holds are paired, what
// it has become (a hold's end takes the kind of its release).
struct ChartNote {
    int32_t noteNo = 0;
    int32_t line = 0;
    int64_t endCount = 0;
    int32_t kind = 0;
    int32_t writtenKind = 0;  // as the chart wrote it: a hold's end was written as a hold start
    int32_t pairNo = 0;
    int32_t split = 0;
    int32_t barIndex = 0;
    int32_t position = 0;
    float bpm = 0;           // the tempo in force when it was made, its windows' first tempo
    int32_t scoreVol = 0;    // its share of the score
    int64_t holdTime = 0;    // a hold start: the count of its end (its own when it has none)
    bool holdData = false;   // one of a paired hold
    int32_t connected = -1;  // a paired hold start: the index of its end in the note list
};

// The chart of one play as plain data, with nothing of the engine: the bar and tempo tables built
// from the chart rows, the notes made from them in the play's order, hold pairing, the share of
// the score of each note, and the conversion between song time and chart counts. The play
// screen's loader (ChartLoader) shows its bar lines and note sprites from what this decides, and
// a program that is not the game reads a chart to the play core's notes with it alone.
//
// 2400 counts make a beat, 9600 a 4/4 bar. A row the tables have no room for is left out.
class ChartPlanner {
  public:
    static constexpr int kMaxBars = 256;
    static constexpr int kMaxTempos = 512;

    ChartPlanner();
    virtual ~ChartPlanner();
    ChartPlanner(const ChartPlanner&) = delete;
    ChartPlanner& operator=(const ChartPlanner&) = delete;

    // Builds the tables, bar lines and notes from chartRows; once per play.
    void plistContein();
    void addBar(int barIndex, int numerator, int denominator);
    void addNotes(int barIndex, int unused, int line, int kind, int pairNo, int split, int position);
    // The earliest chart position among the tempo rows (bar 0 at 0 for an empty list).
    static TempoKey bpmKeepMin(const std::vector<ChartRow>& tempoRows);
    void createHold();

    // Song seconds to chart counts through the tempo table; also sets currentBpm to the tempo in
    // force. Before the first change its tempo applies; without changes, the song's own tempo.
    int64_t getCountFromTime(double seconds);
    // The earliest song time in seconds at which the play clock reads `count`: getCountFromTime
    // of it gives `count` back exactly, and of any earlier time less. Infinite when the chart has
    // no tempo to run at.
    double getTimeFromCount(int64_t count) const;
    // getTimeFromCount of every count, the tempo table checked once for all of them.
    std::vector<double> getTimesFromCounts(const std::vector<int64_t>& counts) const;
    // The count at a song time and the tempo in force there, leaving currentBpm alone.
    int64_t countAt(double seconds, double& tempoInForce) const;
    // The song record's tempo rounded down to hundredths, as the clock uses it.
    double songTempo() const;

    // The chart row a note was made from, by its noteNo; nothing for a number no note has.
    std::optional<size_t> rowOfNote(int32_t noteNo) const;
    // The notes made, in the play's order (the notes, then the holds), once plistContein is done.
    const std::vector<ChartNote>& chartNotes() const { return chartNotes_; }
    // Those notes as the play core takes them, and the play clock's tempo table.
    std::vector<PlayNote> playNotes() const;
    const TempoTable& playTempo() const { return clockTable(); }

    // Chart: set by the play before loading.
    int32_t offsetCounts = 0;  // the player's timing offset in counts
    float speedRate = 1.0f;    // scroll speed rate
    double currentBpm = 0;     // tempo in force at the present count
    float recordBpm = 0;       // the song record's "bpm", used where the chart has no tempo

    // Chart: the tables built by plistContein.
    BarRecord barTable[kMaxBars];
    TempoRecord tempoTable[kMaxTempos];
    int32_t barTableCount = 0;
    int64_t chartEndCount = 0;
    int32_t tempoCount = 0;
    int32_t barsCreated = 0;
    std::vector<ChartRow> chartRows;

  protected:
    // What the display makes of the chart, told as it is built: a bar line from `endCount` on;
    // a note (false when it cannot be shown: it is then not made).
    virtual void barMade(int barIndex, int64_t endCount);
    virtual bool noteMade(const ChartNote& note);
    // The number of the next note made.
    virtual int32_t nextNoteNo() const;

  private:
    // The play clock's table as it stands: made again whenever tempoTable or the song's tempo is
    // not what it was made from (the table is open to writes).
    const TempoTable& clockTable() const;
    void addTempo(const ChartRow& row);

    mutable TempoTable clockTable_;
    // The row of each note made, in the order made (which is noteNo order); a chart file is bounded
    // in size, so its rows number far below 2^32.
    std::vector<std::pair<int32_t, uint32_t>> noteRows_;
    std::vector<ChartNote> chartNotes_;
    std::vector<ChartNote> holds_;
    size_t currentRow_ = 0;
};
