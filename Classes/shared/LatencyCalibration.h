#pragma once

#include <cstdint>
#include <deque>
#include <optional>

// The taps of a latency calibration against a steady click: kBeats clicks kBeatMs apart, the
// first at time 0 of the click's own clock. Each tap is measured from the nearest click (later is
// positive); taps farther than kOutlierMs from every click are let go, and the last kTapsKept
// count. Their median is the latency proposed, their standard deviation how steady they were.
class LatencyCalibration {
  public:
    static constexpr int kBpm = 120;
    static constexpr int64_t kBeatMs = 60000 / kBpm;
    static constexpr int kBeats = 16;
    static constexpr int kTapsKept = 12;
    static constexpr double kOutlierMs = 150;

    // A tap at `ms` on the click's clock; false when it was let go.
    bool tap(int64_t ms);
    // The median of the taps kept, rounded to the nearest ms; none before the first tap.
    std::optional<int> proposal() const;
    double spreadMs() const;
    size_t taps() const { return deviations_.size(); }
    // The click's clock at the end of its last beat.
    static constexpr int64_t lengthMs() { return kBeats * kBeatMs; }

  private:
    std::deque<double> deviations_;
};
