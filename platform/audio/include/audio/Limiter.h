#pragma once

namespace audio {

// Keeps the final mix under a ceiling without the harshness of clipping: the gain drops at once to
// what the loudest frame needs and comes back smoothly. Below the ceiling the mix passes untouched.
class Limiter {
  public:
    explicit Limiter(int sampleRate, float ceiling = 0.98f, float releaseMs = 80.0f);

    // Limits interleaved stereo frames in place.
    void process(float* stereo, int frames);
    float gain() const { return gain_; }

  private:
    float ceiling_;
    float recovery_;  // share of the way back to full gain made each frame
    float gain_ = 1.0f;
};

}  // namespace audio
