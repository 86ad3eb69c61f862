#pragma once

#include <cstdint>

// The judgement windows of a note: half-widths in counts around the moment it is to be hit, each
// window inclusive at both ends. A count lasts 60 / (2400 × bpm) s, so windows scaled by bpm × 0.01
// last ±250, ±275 and ±300 ms whatever the tempo.
struct TimingWindows {
    int64_t perfect = 0, great = 0, good = 0;

    // The windows at kBaseBpm.
    static constexpr float kBaseBpm = 100;
    static constexpr int32_t kBasePerfect = 1000;
    static constexpr int32_t kBaseGreat = 1100;
    static constexpr int32_t kBaseGood = 1200;
    static constexpr TimingWindows base() { return {kBasePerfect, kBaseGreat, kBaseGood}; }
    // The windows a note is judged with at a tempo: the base ones scaled so that they last as long.
    static TimingWindows forTempo(float bpm) { return base().scaledBy(bpm * (1.0f / kBaseBpm)); }

    // These half-widths times `rate` (single precision), each rounded up to whole counts.
    TimingWindows scaledBy(float rate) const;

    // The half-width of a grade's window; a miss has none.
    int64_t halfWidth(int grade) const;
    int64_t earliest(int grade, int64_t target) const { return target - halfWidth(grade); }
    int64_t latest(int grade, int64_t target) const { return target + halfWidth(grade); }

    // Perfect, great or good by the narrowest window around `target` that holds `count`; a miss
    // outside every window.
    int gradeAt(int64_t count, int64_t target) const;
};
