#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The replay file's fixed marks and the bounds its reader holds every field to (docs/replay.md).
namespace replayformat {

// The file starts with these 8 bytes and a 2-byte little-endian format version.
constexpr std::string_view kMagic = "VLNRPLAY";
constexpr uint16_t kVersion = 1;
constexpr size_t kPreambleBytes = kMagic.size() + 2;

// Bounds of the file and of what it unpacks to: a 30-minute play at 60 frames a second with a
// busy input stays far inside them, and no file can make the reader hold more.
constexpr size_t kMaxFileBytes = 4u << 20;
constexpr size_t kMaxBodyBytes = 16u << 20;
constexpr uint32_t kMaxFrames = 30 * 60 * 60;
constexpr uint32_t kMaxTouchesPerFrame = 1024;
constexpr uint32_t kMaxTouches = 400000;

// Header fields.
constexpr int32_t kMinSongId = 1;
constexpr int32_t kMaxSongId = 999999;
constexpr int32_t kMinDifficulty = 1;
constexpr int32_t kMaxDifficulty = 3;
constexpr int32_t kMaxSettingMagnitude = 1000;
constexpr float kMaxBpm = 9999;
constexpr size_t kMaxVersionBytes = 32;
constexpr uint32_t kFlagAutoplay = 1;
constexpr uint32_t kFlagMusicMissing = 2;
constexpr uint32_t kKnownFlags = kFlagAutoplay | kFlagMusicMissing;

// Frame and touch fields.
constexpr int64_t kMaxPositionMs = 4 * 60 * 60 * 1000;
constexpr int64_t kMaxOwnPositionGapMs = 60 * 1000;
constexpr int32_t kMaxTouchId = 63;
constexpr float kMaxCoordinate = 100000;
// A coordinate that is a whole number of 1/kCoordinateSteps units (scripted touches, keys,
// autoplay) is written as that number; any other (a scaled mouse position) as its 4 raw bytes.
constexpr float kCoordinateSteps = 256;

// A frame's first field: its touch count shifted past one bit saying whether the song has started.
constexpr uint32_t kFrameSongStarted = 1;
constexpr int kFrameCountShift = 1;
// A touch's first field: the phase in 2 bits, then whether it has its own position and whether
// its coordinates are raw, then the touch id.
constexpr uint32_t kPhaseMask = 3;
constexpr uint32_t kTouchOwnPosition = 4;
constexpr uint32_t kTouchRawCoordinates = 8;
constexpr int kTouchIdShift = 4;

// The zstd level: a replay is written once per play, where a few milliseconds do not matter.
constexpr int kCompressionLevel = 19;

}  // namespace replayformat
