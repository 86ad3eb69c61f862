#include "result/TimingHistogram.h"

#include <algorithm>
#include <cmath>

#include "rules/Terms.h"
#include "rules/TimingWindows.h"

namespace {

// The play scales the windows' counts with the tempo in force, so that they last the same time at
// every tempo (to within the rounding to a whole count); their base widths are a count's length at
// the base tempo.
constexpr double kMsPerCount = 60000.0 / (terms::kCountsPerBeat * double{TimingWindows::kBaseBpm});

}  // namespace

TimingHistogram::TimingHistogram(const std::vector<TimedJudgement>& judgements)
    : counts_(static_cast<size_t>(kBins), 0) {
    for (const TimedJudgement& j : judgements) {
        if (std::isnan(j.deviationMs)) {
            continue;
        }
        int& count = counts_[static_cast<size_t>(binOf(j.deviationMs))];
        ++count;
        ++total_;
        tallest_ = std::max(tallest_, count);
    }
}

int TimingHistogram::binOf(double deviationMs) {
    const double bin = std::floor((deviationMs + kRangeMs) / kBinMs);
    // Clamped as a double: a deviation far out (or infinite) must not overflow the cast.
    return static_cast<int>(std::clamp(bin, 0.0, static_cast<double>(kBins - 1)));
}

double TimingHistogram::binStartMs(int bin) {
    return -kRangeMs + kBinMs * bin;
}

double TimingHistogram::placeOf(double deviationMs) {
    if (std::isnan(deviationMs)) {
        return 0.5;
    }
    return std::clamp((deviationMs + kRangeMs) / (2 * kRangeMs), 0.0, 1.0);
}

double TimingHistogram::windowMs(int grade) {
    return static_cast<double>(std::max<int64_t>(TimingWindows::base().halfWidth(grade), 0)) * kMsPerCount;
}
