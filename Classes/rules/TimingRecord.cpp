/*
 * Collects the deviations of hit notes and reduces them to a summary, using each judgement's own
 * early and late tests.
 */
#include "rules/TimingRecord.h"

#include <cmath>

#include "rules/ResultContract.h"

bool TimedJudgement::early() const {
    return grade != terms::kPerfect && deviationMs < 0;
}

bool TimedJudgement::late() const {
    return grade != terms::kPerfect && deviationMs > 0;
}

TimingSummary TimingSummary::of(const std::vector<TimedJudgement>& judgements) {
    TimingSummary s;
    // Without this return the divisions by n below would be 0 / 0.
    if (judgements.empty()) {
        return s;
    }
    double sum = 0;
    for (const TimedJudgement& j : judgements) {
        sum += j.deviationMs;
        s.early += j.early() ? 1 : 0;
        s.late += j.late() ? 1 : 0;
    }
    const double n = static_cast<double>(judgements.size());
    s.meanMs = sum / n;
    double squares = 0;
    // A second pass, since the squares need the finished mean: -10 and 30 give mean 10, squares
    // 400 + 400 and spread 20.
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
