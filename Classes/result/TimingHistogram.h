#pragma once

#include <vector>

#include "rules/TimingRecord.h"

// The timing picture's numbers, without the engine: the hit notes' deviations counted in bins of
// kBinMs from kRangeMs early to kRangeMs late, the bin around 0 centred on it, and where along that
// range a moment falls. The range runs a little past the good window on either side, so that its
// edge stands inside the picture; the rare deviation beyond the range (a release judged at the
// frame after its window closed) is counted in the bin at that end.
class TimingHistogram {
  public:
    static constexpr double kBinMs = 10;
    static constexpr double kRangeMs = 325;
    // 65: the range holds a whole number of bins, one of them centred on 0.
    static constexpr int kBins = static_cast<int>(2 * kRangeMs / kBinMs);

    explicit TimingHistogram(const std::vector<TimedJudgement>& judgements);

    const std::vector<int>& counts() const { return counts_; }
    int total() const { return total_; }
    bool empty() const { return total_ == 0; }
    // The largest count of a bin, which the picture's bars are scaled to; 0 when empty.
    int tallest() const { return tallest_; }

    // The bin a deviation is counted in, from 0 (earliest) to kBins - 1 (latest); a bin holds its
    // early edge and not its late one.
    static int binOf(double deviationMs);
    // The early edge of a bin in ms.
    static double binStartMs(int bin);
    // Where a moment lies along the range: 0 at its early end, 1 at its late end, clamped.
    static double placeOf(double deviationMs);
    // How far each side of a note's moment a grade's window reaches, in ms (0 for a miss).
    static double windowMs(int grade);

  private:
    std::vector<int> counts_;
    int total_ = 0;
    int tallest_ = 0;
};
