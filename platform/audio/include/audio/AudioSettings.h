#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace audio {

// A named mix of the buses that the game attaches at start ("normal").
struct DspBusSetting {
    std::string name;
    float masterVolume = 1.0f;
};

// The global settings file (sound/SoundGame.acf), a short text file described in
// docs/audio-settings.md.
struct AudioSettings {
    int outputRate = 44100;
    int outputChannels = 2;
    int buses = 8;
    std::vector<DspBusSetting> dspBusSettings;

    const DspBusSetting* find(std::string_view name) const;
};

// Returns false with a message naming the first faulty line; `settings` is then unchanged.
bool parseAudioSettings(std::string_view text, AudioSettings& settings, std::string* error);
bool loadAudioSettings(const std::string& path, AudioSettings& settings, std::string* error);

}  // namespace audio
