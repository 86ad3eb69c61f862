#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Variant.h"
#include "rules/PlayNote.h"
#include "rules/TempoTable.h"

class Note;
class Bar;
struct ChartRowInfo;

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
    static TempoKey of(const engine::Variant& row);
    static TempoKey at(int barIndex, int position, int split);
};

// Tempo rows in chart order: the earliest first, rows at one position in the order they came in.
// Returns the row indices in that order.
std::vector<size_t> chartOrder(const std::vector<TempoKey>& keys);

// The chart of one play: the bar and tempo tables built from the chart rows, the bar lines and
// notes made from them (children of the field's note layer, never owned here), hold pairing and
// the share of the score of each note, and the conversion between song time and chart counts.
//
// 2400 counts make a beat, 9600 a 4/4 bar. A row the tables have no room for is left out.
class ChartLoader {
  public:
    static constexpr int kMaxBars = 256;
    static constexpr int kMaxTempos = 512;

    ChartLoader();
    virtual ~ChartLoader();
    ChartLoader(const ChartLoader&) = delete;
    ChartLoader& operator=(const ChartLoader&) = delete;

    // Builds the tables, bar lines and notes from chartRows; once per play.
    void plistContein();
    void addBar(int barIndex, int numerator, int denominator);
    void addNotes(int barIndex, int unused, int line, int kind, int pairNo, int split, int position);
    // The earliest chart position among the tempo rows (bar 0 at 0 for an empty list).
    static TempoKey bpmKeepMin(const engine::VariantList& tempoRows);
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
    // The loaded chart as the play core takes it: the notes in the play's order (each note told
    // its index in it) and the tempo table.
    std::vector<PlayNote> playNotes();
    TempoTable playTempo() const;

    // Where notes (z-order 6) and bar lines (z-order 4) are added; without one they are kept
    // by an internal node, so nothing is lost while no field exists (the chart tool, tests).
    void setChartLayer(engine::Node* layer) { chartLayer_ = layer; }
    engine::Node* getChartLayer() const;

    // The chart row each note was made from, by noteNo.
    const std::unordered_map<int, size_t>& noteRows() const { return noteRows_; }

    std::vector<Note*> getNoteList() const { return noteList; }
    void setNoteList(std::vector<Note*> list) { noteList = std::move(list); }
    std::vector<Note*> getHoldList() const { return holdList; }
    void setHoldList(std::vector<Note*> list) { holdList = std::move(list); }
    std::vector<Bar*> getBarList() const { return barList; }
    void setBarList(std::vector<Bar*> list) { barList = std::move(list); }

    // Chart: set by the play before loading.
    int32_t offsetCounts = 0;  // the player's timing offset in counts
    float speedRate = 1.0f;    // scroll speed rate
    double currentBpm = 0;     // tempo in force at the present count
    float recordBpm = 0;       // the song record's "bpm", used where the chart has no tempo

    // Chart: the tables and lists built by plistContein.
    BarRecord barTable[kMaxBars];
    TempoRecord tempoTable[kMaxTempos];
    int32_t barTableCount = 0;
    int64_t chartEndCount = 0;
    int32_t tempoCount = 0;
    int32_t barsCreated = 0;
    engine::VariantList chartRows;
    std::vector<Note*> noteList;
    std::vector<Note*> holdList;
    std::vector<Bar*> barList;

  private:
    // The play clock's table as it stands: made again whenever tempoTable or the song's tempo is
    // not what it was made from (the table is open to writes).
    const TempoTable& clockTable() const;

    engine::Node* chartLayer_ = nullptr;
    mutable TempoTable clockTable_;
    mutable engine::RefPtr<engine::Node> ownLayer_;
    std::unordered_map<int, size_t> noteRows_;
    size_t currentRow_ = 0;

    void addTempo(const ChartRowInfo& fields, const engine::VariantMap& row);
};
