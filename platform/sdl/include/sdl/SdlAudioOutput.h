#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/Limiter.h"
#include "audio/Output.h"

namespace sdl {

// The SDL audio device as the mixer's output: 44,100 Hz, stereo, 16-bit, pulled on SDL's audio
// thread, through a limiter so that a loud song with effects over it does not clip. Its latency is
// the device buffer being played plus the one just mixed, counted down by the time since the last
// pull, so positions move smoothly between pulls.
class SdlAudioOutput final : public audio::Output {
  public:
    explicit SdlAudioOutput(int bufferFrames = 1024);
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Opens a sound device and starts pulling: the driver SDL_AUDIODRIVER names, or else SDL's
    // device drivers one after the other, with what their libraries print on stderr held back.
    // False when none opens (the sound system then keeps real time silently).
    bool start(audio::Mixer& mixer) override;
    // The driver that plays ("" when none could be opened), and every driver tried, in order.
    const std::string& driver() const { return driver_; }
    const std::vector<std::string>& triedDrivers() const { return tried_; }
    void stop() override;
    bool realTime() const override { return true; }
    int64_t latencyFrames() const override;

    // The buffer size the device granted, in frames (0 before start).
    int bufferFrames() const { return grantedFrames_; }

    // Called by SDL's audio thread.
    void pull(uint8_t* stream, int bytes);

  private:
    bool openDevice(audio::Mixer& mixer);

    int requestedFrames_;
    std::string driver_;
    std::vector<std::string> tried_;
    int grantedFrames_ = 0;
    uint32_t device_ = 0;
    bool ownsSubsystem_ = false;
    audio::Mixer* mixer_ = nullptr;
    std::vector<float> mix_;
    audio::Limiter limiter_{44100};
    std::atomic<int64_t> lastPullNs_{0};
};

}  // namespace sdl
