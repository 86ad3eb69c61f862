// Hostile bytes as a bank, a cue sheet, the audio settings file and encoded audio: none may crash,
// hang or read past its input. A bank that loads is played too, looping cues and all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "audio/AudioSettings.h"
#include "audio/Bank.h"
#include "audio/ByteSource.h"
#include "audio/CueSheet.h"
#include "audio/Decoder.h"
#include "audio/Mixer.h"

namespace {

// The input split in two at a length given by its first two bytes: a cue sheet and its wave bank,
// written to files and loaded as a bank.
void loadAsBank(const uint8_t* data, size_t size) {
    if (size < 2) {
        return;
    }
    const size_t split = std::min<size_t>(size - 2, data[0] | data[1] << 8);
    static const std::string dir = [] {
        static char name[] = "/tmp/velnari-bank-fuzz-XXXXXX";
        std::atexit([] {
            std::remove((std::string(name) + "/b.acb").c_str());
            std::remove((std::string(name) + "/b.awb").c_str());
            std::remove(name);
        });
        return std::string(::mkdtemp(name));
    }();
    const std::string acb = dir + "/b.acb", awb = dir + "/b.awb";
    for (const auto& [path, from, to] :
         {std::tuple{acb, size_t{2}, 2 + split}, std::tuple{awb, 2 + split, size}}) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(data + from, 1, to - from, f);
        std::fclose(f);
    }
    if (auto bank = audio::Bank::load(acb, awb, nullptr)) {
        audio::Mixer mixer;
        audio::StartRequest request;
        request.bank = bank;
        for (const audio::CueRecord& cue : bank->cues()) {
            if (cue.offset + cue.size > static_cast<int64_t>(size - 2 - split)) {
                __builtin_trap();
            }
            request.cueId = cue.id;
            mixer.start(request);
        }
        std::vector<float> block(2 * 1024);
        for (int i = 0; i < 8; ++i) {
            mixer.fillStreams();
            mixer.render(block.data(), 1024);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadAsBank(data, size);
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
