// Hostile bytes as a cue sheet, as the audio settings file and as encoded audio: none may crash,
// hang or read past its input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "audio/AudioSettings.h"
#include "audio/ByteSource.h"
#include "audio/CueSheet.h"
#include "audio/Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    audio::CueSheet sheet;
    if (audio::decodeCueSheet(bytes, sheet, nullptr)) {
        // What passes must survive a round trip unchanged.
        const auto again = audio::encodeCueSheet(sheet);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) {
            __builtin_trap();
        }
    }
    audio::AudioSettings settings;
    audio::parseAudioSettings(std::string_view(reinterpret_cast<const char*>(data), size), settings, nullptr);
    if (auto decoder = audio::Decoder::open(
            std::make_shared<audio::MemorySource>(std::vector<uint8_t>(data, data + size)), nullptr)) {
        std::vector<float> block(static_cast<size_t>(256 * decoder->channels()));
        for (int i = 0; i < 64 && decoder->read(block.data(), 256) > 0; ++i) {
        }
    }
    return 0;
}
