#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// One hit note's timing: its grade (terms::kGood to kPerfect) and how far from the note's time in
// ms the moment that set its grade was (later is positive).
struct TimedJudgement {
    int grade = 0;
    double deviationMs = 0;

    // A judgement below perfect that came before, or after, its note's time; a perfect is on time
    // however far from it.
    bool early() const;
    bool late() const;

    bool operator==(const TimedJudgement&) const = default;
};

// What a play's timing comes to: the mean and the (population) standard deviation of the hit
// notes' deviations, and how many judgements below perfect were early or late. A play with no hit
// note has 0 throughout.
struct TimingSummary {
    double meanMs = 0;
    double spreadMs = 0;
    int32_t early = 0;
    int32_t late = 0;

    static TimingSummary of(const std::vector<TimedJudgement>& judgements);

    bool operator==(const TimingSummary&) const = default;
};

// The timing of a play's notes as they end, in the order they end; a miss has no moment and is
// not kept.
class TimingRecord {
  public:
    void add(int grade, std::optional<double> deviationMs);
    void clear() { judgements_.clear(); }
    const std::vector<TimedJudgement>& judgements() const { return judgements_; }

  private:
    std::vector<TimedJudgement> judgements_;
};
