#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/CueSheet.h"

namespace audio {

struct BankInput {
    int32_t cueId = 0;
    std::string path;   // an audio file: Ogg Vorbis, FLAC or WAV
    bool loop = false;  // the cue plays round and round until it is stopped
};

// Cues longer than this are streamed while they play; shorter ones are decoded when the bank loads.
inline constexpr int64_t kStreamAboveMs = 10000;

// Builds a bank whose cues play the given files, their encoded bytes stored unchanged. Every file is
// decoded once to check it and to count its frames. Each file is replaced atomically; when an input
// is at fault nothing is written and `error` names it.
bool buildBank(const std::vector<BankInput>& inputs, const std::string& cueSheetPath,
               const std::string& waveBankPath, std::string* error, CueSheet* built = nullptr);

// Writes `bytes` to `path` through a temporary file in the same folder, flushed to disk and renamed
// over the old file, so a reader sees the old file or the new one, never a part.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace audio
