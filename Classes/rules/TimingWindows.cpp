/*
 * Scales judgement windows by a rate and grades a hit by testing its count against them.
 */
#include "rules/TimingWindows.h"

#include <cmath>
#include <initializer_list>

#include "rules/Terms.h"

namespace {

int64_t scaled(int64_t halfWidth, float rate) {
    // A half-width of 1100 at rate 0.125 is 137.5, so 138.
    return static_cast<int32_t>(std::ceil(static_cast<float>(halfWidth) * rate));
}

}  // namespace

TimingWindows TimingWindows::scaledBy(float rate) const {
    return {scaled(perfect, rate), scaled(great, rate), scaled(good, rate)};
}

int64_t TimingWindows::halfWidth(int grade) const {
    switch (grade) {
        case terms::kPerfect:
            return perfect;
        case terms::kGreat:
            return great;
        case terms::kGood:
            return good;
        default:
            // A negative half-width puts earliest after latest, so no count fits.
            return -1;
    }
}

int TimingWindows::gradeAt(int64_t count, int64_t target) const {
    // Tried from the narrowest out: with the base windows and target 5000, count 6050 is past
    // perfect (to 6000) but within great (to 6100).
    for (const int grade : {terms::kPerfect, terms::kGreat, terms::kGood}) {
        if (earliest(grade, target) <= count && count <= latest(grade, target)) {
            return grade;
        }
    }
    return terms::kMiss;
}
