/*
 * Caps interleaved stereo at a ceiling with one gain shared by both sides, cut at once on a peak
 * and eased exponentially back towards 1.
 */
#include "audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace audio {

Limiter::Limiter(int sampleRate, float ceiling, float releaseMs)
    : ceiling_(ceiling),
      recovery_(1.0f - std::exp(-1000.0f / (releaseMs * static_cast<float>(sampleRate)))) {}

void Limiter::process(float* stereo, int frames) {
    for (int i = 0; i < frames; ++i) {
        float& left = stereo[2 * i];
        float& right = stereo[2 * i + 1];
        const float peak = std::max(std::abs(left), std::abs(right));
        // With a ceiling of 0.9, a peak of 1.8 sets the gain to 0.5.
        if (peak * gain_ > ceiling_) {
            gain_ = ceiling_ / peak;
        }
        left *= gain_;
        right *= gain_;
        gain_ = std::min(1.0f, gain_ + (1.0f - gain_) * recovery_);
    }
}

}  // namespace audio
