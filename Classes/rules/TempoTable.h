#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A tempo change: from `count` on (the timing offset included) the chart runs at `bpm`.
struct TempoRecord {
    int64_t count = 0;
    float bpm = 0;
};

// The play clock's conversion between song time and chart counts: 2400 counts a beat at the
// tempo in force. Time 0 is count 0; before the first change its tempo applies, and without
// changes the song's own tempo.
class TempoTable {
  public:
    TempoTable() = default;
    // The changes in chart order and the song record's tempo (rounded down to hundredths).
    TempoTable(std::vector<TempoRecord> changes, double songTempo);

    // The count the clock reads at `seconds` and the tempo in force there; 0 (and the song's
    // tempo) before time 0.
    int64_t countAt(double seconds, double& tempoInForce) const;
    // The earliest song time in seconds at which the clock reads `count`: countAt of it gives
    // `count` back exactly, and of any earlier time less. Infinite when there is no tempo to run at.
    double timeFromCount(int64_t count) const;

    const std::vector<TempoRecord>& changes() const { return changes_; }
    double songTempo() const { return songTempo_; }

  private:
    // How many changes the clock has passed at `seconds`; with a guess, checked first.
    size_t changesPassedBy(double seconds) const;
    size_t changesPassedBy(double seconds, size_t guess) const;
    // The count at `seconds` once `passed` changes are behind it.
    int64_t countAfter(double seconds, size_t passed, double& tempoInForce) const;

    // Steps of one unit in the last place that timeFromCount may take either way; the rounding of
    // one division and one multiplication is a few of them at most.
    static constexpr int kRoundTripSteps = 64;

    std::vector<TempoRecord> changes_;
    // When the clock reaches each change, summed change by change exactly as a walk of the table
    // sums it, so a binary search gives the same times and counts bit for bit.
    std::vector<double> seconds_;
    bool searchable_ = true;  // counts and times never fall, so a search finds what a walk finds
    double songTempo_ = 0;
};
