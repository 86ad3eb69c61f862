#include "rules/TimingRecord.h"

#include <cmath>

#include "rules/ResultContract.h"

TimingSummary TimingSummary::of(const std::vector<TimedJudgement>& judgements) {
    TimingSummary s;
    if (judgements.empty()) {
        return s;
    }
    double sum = 0;
    for (const TimedJudgement& j : judgements) {
        sum += j.deviationMs;
        if (j.grade != terms::kPerfect && j.deviationMs < 0) {
            ++s.early;
        } else if (j.grade != terms::kPerfect && j.deviationMs > 0) {
            ++s.late;
        }
    }
    const double n = static_cast<double>(judgements.size());
    s.meanMs = sum / n;
    double squares = 0;
    for (const TimedJudgement& j : judgements) {
        squares += (j.deviationMs - s.meanMs) * (j.deviationMs - s.meanMs);
    }
    s.spreadMs = std::sqrt(squares / n);
    return s;
}

void TimingRecord::add(int grade, std::optional<double> deviationMs) {
    if (grade != terms::kMiss && deviationMs) {
        judgements_.push_back({grade, *deviationMs});
    }
}
