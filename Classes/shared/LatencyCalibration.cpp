/*
 * Turns taps against a click into a proposed latency: tap fills a sliding window of signed
 * deviations, and proposal and spreadMs work from that window afresh on each call.
 */
#include "shared/LatencyCalibration.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rules/ResultContract.h"
#include "rules/TimingRecord.h"

bool LatencyCalibration::tap(int64_t ms) {
    // Adding half a beat rounds to the nearest click: 1040 gives click 2 and a deviation of 40.
    // The clamp measures a tap at 7800 from the last click, at 7500.
    const int64_t beat = std::clamp<int64_t>((ms + kBeatMs / 2) / kBeatMs, 0, kBeats - 1);
    const double deviation = static_cast<double>(ms - beat * kBeatMs);
    if (std::abs(deviation) > kOutlierMs) {
        return false;
    }
    deviations_.push_back(deviation);
    if (deviations_.size() > kTapsKept) {
        deviations_.pop_front();
    }
    return true;
}

std::optional<int> LatencyCalibration::proposal() const {
    if (deviations_.empty()) {
        return std::nullopt;
    }
    std::vector<double> sorted(deviations_.begin(), deviations_.end());
    std::sort(sorted.begin(), sorted.end());
    const size_t middle = sorted.size() / 2;
    const double median = sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    return static_cast<int>(std::lround(median));
}

double LatencyCalibration::spreadMs() const {
    std::vector<TimedJudgement> taps;
    for (const double d : deviations_) {
        taps.push_back({terms::kPerfect, d});
    }
    return TimingSummary::of(taps).spreadMs;
}
