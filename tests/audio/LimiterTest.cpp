/*
 * Checks that the limiter passes quiet audio through unchanged, holds loud audio at its ceiling
 * and then lets the gain recover gradually.
 */
#include "audio/Limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace audio {
namespace {

std::vector<float> level(int frames, float value) {
    return std::vector<float>(static_cast<size_t>(2 * frames), value);
}

TEST(Limiter, LeavesAMixUnderTheCeilingUntouched) {
    Limiter limiter(44100);
    std::vector<float> mix(2 * 4410);
    for (size_t i = 0; i < mix.size(); ++i) {
        mix[i] = 0.97f * std::sin(static_cast<float>(i) * 0.01f);
    }
    const auto before = mix;
    limiter.process(mix.data(), 4410);
    // Compared bit for bit: even a gain very close to 1 would fail.
    EXPECT_EQ(mix, before);
    EXPECT_EQ(limiter.gain(), 1.0f);
}

// A burst at 2.0 is held to 0.98 from its first frame; then the gain comes back as
// 1 − (1 − 0.49) × e^(−t / 80 ms): 0.8124 after 80 ms, 0.9966 after 400 ms.
TEST(Limiter, HoldsABurstAtTheCeilingAndRecoversSmoothly) {
    Limiter limiter(44100, 0.98f, 80.0f);
    auto burst = level(1000, 2.0f);
    // A negative peak on the right channel must be caught too; the gain of 0.98 / 2 = 0.49 fits
    // both.
    burst[1] = -2.0f;
    limiter.process(burst.data(), 1000);
    EXPECT_FLOAT_EQ(burst[0], 0.98f);
    EXPECT_FLOAT_EQ(burst[1], -0.98f);
    for (float s : burst) {
        EXPECT_LE(std::abs(s), 0.98f + 1e-6f);
    }
    struct Case {
        int frames;
        float gain;
    };
    int at = 0;
    for (const Case c : {Case{3528, 0.8124f}, {17640, 0.99656f}}) {
        // Case frames count from the burst's end, so the second pass feeds only 17,640 − 3,528 =
        // 14,112 more.
        auto quiet = level(c.frames - at, 0.1f);
        limiter.process(quiet.data(), c.frames - at);
        at = c.frames;
        SCOPED_TRACE(c.frames);
        EXPECT_NEAR(quiet.back(), 0.1f * c.gain, 2e-4);
    }
}

}  // namespace
}  // namespace audio
