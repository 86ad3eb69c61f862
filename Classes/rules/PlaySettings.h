#pragma once

#include <cstdint>

// The two play settings as the options panel steps them and the play applies them: the scroll
// speed and the timing offset, each a whole number of steps.
namespace settings {

// Speed steps from kSpeedMin to kSpeedMax; each is a tenth more of the chart's own scroll speed.
constexpr int kSpeedMin = -5;
constexpr int kSpeedMax = 30;
constexpr double kSpeedPerStep = 0.1;

// The scroll speed rate of a speed step: 1 at step 0, 0.5 at -5, 4 at 30.
constexpr float speedRate(int speedStep) {
    return static_cast<float>(speedStep) * static_cast<float>(kSpeedPerStep) + 1.0f;
}

// Timing offset steps from kOffsetMin to kOffsetMax; each moves every note and tempo change this
// many chart counts later.
constexpr int kOffsetMin = -10;
constexpr int kOffsetMax = 15;
constexpr int32_t kOffsetCountsPerStep = 100;

constexpr int32_t offsetCounts(int offsetStep) {
    return offsetStep * kOffsetCountsPerStep;
}

}  // namespace settings
