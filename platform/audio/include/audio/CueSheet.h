#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace audio {

inline constexpr char kCueSheetMagic[4] = {'V', 'A', 'C', 'B'};
inline constexpr char kWaveBankMagic[4] = {'V', 'A', 'W', 'B'};
// Version 2 added the loop flag; sheets of version 1 are still read, with every cue playing once.
inline constexpr uint32_t kCueSheetVersion = 2;
inline constexpr uint32_t kOldestCueSheetVersion = 1;
inline constexpr uint32_t kFirstVersionWithLoops = 2;
inline constexpr uint32_t kWaveBankVersion = 1;
inline constexpr uint32_t kCueStreamedFlag = 1u << 0;
inline constexpr uint32_t kCueLoopFlag = 1u << 1;
inline constexpr int64_t kCueSheetHeaderSize = 24;
inline constexpr int64_t kWaveBankHeaderSize = 16;
inline constexpr size_t kMaxCueNameBytes = 255;
inline constexpr uint32_t kMaxCues = 4096;
inline constexpr int kMinSampleRate = 8000;
inline constexpr int kMaxSampleRate = 96000;
inline constexpr int kMaxChannels = 2;

// One cue of a bank: what it is called, how long it plays and where its encoded audio lies in the
// wave bank. The layout of both files is described in docs/sound-bank.md.
struct CueRecord {
    int32_t id = 0;
    std::string name;
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;
    int64_t lengthMs = 0;   // frames × 1000 / sampleRate, rounded down
    bool streamed = false;  // decoded while it plays rather than whole at load
    bool loop = false;      // runs from its last frame straight into its first until it is stopped
    int64_t offset = 0;     // of the encoded file within the wave bank
    int64_t size = 0;
};

struct CueSheet {
    uint32_t version = kCueSheetVersion;  // as read; a sheet is written in the version it holds
    int64_t waveBankSize = 0;
    std::vector<CueRecord> cues;
};

int64_t lengthMsOf(int64_t frames, int sampleRate);

// A looping cue needs version 2: a sheet of version 1 is written with version 2 when one of its
// cues loops.
std::vector<uint8_t> encodeCueSheet(const CueSheet& sheet);
// Checks every field; returns false with a message naming the first fault.
bool decodeCueSheet(std::span<const uint8_t> bytes, CueSheet& sheet, std::string* error);

}  // namespace audio
