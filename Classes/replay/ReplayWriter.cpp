/*
 * Turns a replay in memory into the bytes of a replay file: a plain preamble, then one
 * zstd-compressed body. The checks run in a fixed order, header, frames, body size, packed size,
 * and the first fault stops the work and becomes the text given back through why. The body is the
 * header, the frame count, then the frames with their touches, mostly as varints. Positions are
 * stored as differences, so frames can be decoded only in order from the first.
 */
#include "replay/ReplayWriter.h"

#include <cmath>
#include <cstring>
#include <optional>

#include <zstd.h>

#include "replay/ByteWriter.h"
#include "replay/ReplayBounds.h"
#include "replay/ReplayFormat.h"

namespace fmt = replayformat;

namespace {

// The bits are copied, not converted, so the float goes out exactly as it is held.
uint32_t floatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The coordinate in steps when it is a whole number of them, exactly; none otherwise.
std::optional<int64_t> inSteps(float value) {
    const float scaled = value * fmt::kCoordinateSteps;
    // A NaN differs from everything, itself included, so it leaves here too and is written raw.
    if (scaled != std::nearbyint(scaled)) {
        return std::nullopt;
    }
    const auto steps = static_cast<int64_t>(scaled);
    // Dividing back must give the very same float, or the round trip would change the coordinate.
    // Negative zero compares equal to zero, so its sign is tested apart.
    if (static_cast<float>(steps) / fmt::kCoordinateSteps != value || (steps == 0 && std::signbit(value))) {
        return std::nullopt;
    }
    return steps;
}

void writeHeader(ByteWriter& out, const ReplayHeader& h) {
    out.unsignedVarint(static_cast<uint64_t>(h.songId));
    out.unsignedVarint(static_cast<uint64_t>(h.difficulty));
    // The digest goes out without a length, so its size is part of the format; the version text
    // below is preceded by its own.
    out.bytes(std::string_view(reinterpret_cast<const char*>(h.chartDigest.data()), h.chartDigest.size()));
    out.signedVarint(h.noteSpeed);
    out.signedVarint(h.noteOffset);
    out.word32(floatBits(h.recordBpm));
    out.unsignedVarint((h.autoplay ? fmt::kFlagAutoplay : 0) | (h.musicMissing ? fmt::kFlagMusicMissing : 0));
    out.unsignedVarint(h.gameVersion.size());
    out.bytes(h.gameVersion);
}

// The first number packs the phase, the two flags and, from kTouchIdShift up, the id. The flags
// tell which fields follow, so it has to come first.
void writeTouch(ByteWriter& out, const ReplayTouch& t, int64_t framePositionMs) {
    const std::optional<int64_t> x = inSteps(t.x);
    const std::optional<int64_t> y = inSteps(t.y);
    // One flag covers both coordinates: if either is not a whole number of steps, both go out as
    // raw floats.
    const bool raw = !x || !y;
    out.unsignedVarint(static_cast<uint64_t>(t.phase) | (t.ownPosition ? fmt::kTouchOwnPosition : 0) |
                       (raw ? fmt::kTouchRawCoordinates : 0) |
                       (static_cast<uint64_t>(t.id) << fmt::kTouchIdShift));
    if (t.ownPosition) {
        out.signedVarint(t.positionMs - framePositionMs);
    }
    if (raw) {
        out.word32(floatBits(t.x));
        out.word32(floatBits(t.y));
    } else {
        out.signedVarint(*x);
        out.signedVarint(*y);
    }
}

// Why the frames cannot be written; empty when they can.
std::string framesFault(const std::vector<ReplayFrame>& frames) {
    if (frames.size() > fmt::kMaxFrames) {
        return "more than " + std::to_string(fmt::kMaxFrames) + " frames";
    }
    size_t touches = 0;
    for (const ReplayFrame& frame : frames) {
        if (std::string fault = ReplayBounds::positionFault(frame.positionMs); !fault.empty()) {
            return fault;
        }
        if (frame.touches.size() > fmt::kMaxTouchesPerFrame) {
            return "a frame has more than " + std::to_string(fmt::kMaxTouchesPerFrame) + " touch events";
        }
        touches += frame.touches.size();
        for (const ReplayTouch& touch : frame.touches) {
            if (std::string fault = ReplayBounds::touchFault(touch, frame.positionMs); !fault.empty()) {
                return fault;
            }
        }
    }
    if (touches > fmt::kMaxTouches) {
        return "more than " + std::to_string(fmt::kMaxTouches) + " touch events";
    }
    return {};
}

std::string body(const Replay& replay) {
    ByteWriter out;
    writeHeader(out, replay.header);
    out.unsignedVarint(replay.frames.size());
    // Positions 1000, 1016 and 1033 are written as 1000, 16 and 17; the first is measured from 0.
    int64_t previousMs = 0;
    for (const ReplayFrame& frame : replay.frames) {
        out.unsignedVarint((frame.touches.size() << fmt::kFrameCountShift) |
                           (frame.songStarted ? fmt::kFrameSongStarted : 0));
        out.signedVarint(frame.positionMs - previousMs);
        previousMs = frame.positionMs;
        for (const ReplayTouch& touch : frame.touches) {
            writeTouch(out, touch, frame.positionMs);
        }
    }
    return out.take();
}

}  // namespace

std::string ReplayWriter::write(const Replay& replay, std::string* why) {
    std::string fault = ReplayBounds::headerFault(replay.header);
    if (fault.empty()) {
        fault = framesFault(replay.frames);
    }
    std::string plain;
    if (fault.empty()) {
        plain = body(replay);
        if (plain.size() > fmt::kMaxBodyBytes) {
            fault = "the replay unpacks to more than " + std::to_string(fmt::kMaxBodyBytes) + " bytes";
        }
    }
    std::string file;
    if (fault.empty()) {
        ByteWriter preamble;
        preamble.bytes(fmt::kMagic);
        // The version takes two bytes, low byte first: 258 would be written as 2, then 1.
        preamble.bytes(
            std::string{static_cast<char>(fmt::kVersion & 0xff), static_cast<char>(fmt::kVersion >> 8)});
        file = preamble.take();
        // Room for the worst case zstd can produce, so compression cannot fail for want of space;
        // the string is cut to the packed size afterwards.
        file.resize(fmt::kPreambleBytes + ZSTD_compressBound(plain.size()));
        const size_t packed =
            ZSTD_compress(file.data() + fmt::kPreambleBytes, file.size() - fmt::kPreambleBytes, plain.data(),
                          plain.size(), fmt::kCompressionLevel);
        if (ZSTD_isError(packed)) {
            fault = std::string("compression failed: ") + ZSTD_getErrorName(packed);
        } else {
            file.resize(fmt::kPreambleBytes + packed);
            if (file.size() > fmt::kMaxFileBytes) {
                fault =
                    "the replay file would be larger than " + std::to_string(fmt::kMaxFileBytes) + " bytes";
            }
        }
    }
    if (!fault.empty()) {
        if (why) {
            *why = fault;
        }
        return {};
    }
    return file;
}
