#include "sdl/SdlAudioOutput.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "audio/Mixer.h"

namespace sdl {

namespace {

constexpr int kRate = 44100;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void pullFromSdl(void* self, Uint8* stream, int bytes) {
    static_cast<SdlAudioOutput*>(self)->pull(stream, bytes);
}

}  // namespace

SdlAudioOutput::SdlAudioOutput(int bufferFrames) : requestedFrames_(std::clamp(bufferFrames, 128, 8192)) {}

SdlAudioOutput::~SdlAudioOutput() {
    stop();
}

namespace {

// Sends what libraries print on stderr to /dev/null while it lives: a sound library that finds no
// card says so at length, and each driver tried would add its own lines.
class QuietStderr {
  public:
    QuietStderr() : saved_(::dup(2)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) {
            std::fflush(stderr);
            ::dup2(null, 2);
        }
        if (null >= 0) {
            ::close(null);
        }
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_;
};

// The drivers to try, in SDL's order: those SDL_AUDIODRIVER names when it is set (one, or a
// list separated by commas, tried one at a time in its order, so that a "dummy" at its end plays
// silently when nothing before it opens), otherwise every real device driver (the file writer and
// the dummy are not sound devices).
std::vector<std::string> driversToTry() {
    const char* chosen = SDL_getenv("SDL_AUDIODRIVER");
    if (chosen && *chosen) {
        std::vector<std::string> named;
        std::string_view rest(chosen);
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            const std::string_view name = rest.substr(0, comma);
            if (!name.empty()) {
                named.emplace_back(name);
            }
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        return named;
    }
    std::vector<std::string> names;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const std::string name = SDL_GetAudioDriver(i);
        if (name != "disk" && name != "dummy") {
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace

bool SdlAudioOutput::start(audio::Mixer& mixer) {
    if (device_) {
        return true;
    }
    tried_.clear();
    driver_.clear();
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        // Someone else chose the driver; open its device.
        tried_.push_back(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "");
        if (openDevice(mixer)) {
            driver_ = tried_.back();
            return true;
        }
        return false;
    }
    const char* before = SDL_getenv("SDL_AUDIODRIVER");
    const std::string chosen = before ? before : "";
    for (const std::string& name : driversToTry()) {
        tried_.push_back(name);
        QuietStderr quiet;
        SDL_setenv("SDL_AUDIODRIVER", name.c_str(), 1);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            continue;
        }
        ownsSubsystem_ = true;
        if (openDevice(mixer)) {
            driver_ = name;
            break;
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
    }
    if (before) {
        SDL_setenv("SDL_AUDIODRIVER", chosen.c_str(), 1);
    } else {
        ::unsetenv("SDL_AUDIODRIVER");
    }
    return device_ != 0;
}

bool SdlAudioOutput::openDevice(audio::Mixer& mixer) {
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(requestedFrames_);
    want.callback = &pullFromSdl;
    want.userdata = this;
    SDL_AudioSpec got{};
    // Rate, format and channels stay ours (SDL converts if the device differs); only the buffer size
    // may change.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!device_) {
        return false;
    }
    grantedFrames_ = got.samples;
    mix_.assign(static_cast<size_t>(grantedFrames_) * 2, 0.0f);
    mixer_ = &mixer;
    mixer.attachOutput(this);
    lastPullNs_.store(nowNs());
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::stop() {
    if (!device_) {
        return;
    }
    SDL_CloseAudioDevice(device_);  // waits for the audio thread to leave the callback
    device_ = 0;
    if (mixer_) {
        mixer_->attachOutput(nullptr);
        mixer_ = nullptr;
    }
    if (ownsSubsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
    }
}

int64_t SdlAudioOutput::latencyFrames() const {
    const int64_t buffer = grantedFrames_;
    const int64_t elapsed = (nowNs() - lastPullNs_.load(std::memory_order_acquire)) * kRate / 1000000000;
    return std::clamp<int64_t>(2 * buffer - elapsed, buffer, 2 * buffer);
}

void SdlAudioOutput::pull(uint8_t* stream, int bytes) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    int frames = bytes / static_cast<int>(2 * sizeof(int16_t));
    const int64_t stamp = nowNs();
    while (frames > 0) {
        const int n = std::min(frames, grantedFrames_);
        mixer_->render(mix_.data(), n, &lastPullNs_, stamp);
        limiter_.process(mix_.data(), n);
        for (int i = 0; i < 2 * n; ++i) {
            const float s = std::clamp(mix_[static_cast<size_t>(i)], -1.0f, 1.0f);
            out[i] = static_cast<int16_t>(std::lrint(s * 32767.0f));
        }
        out += 2 * n;
        frames -= n;
    }
}

}  // namespace sdl
