/*
 * Turns a replay file's bytes into a Replay, or into one sentence saying why it cannot. The
 * preamble is checked first, then the zstd stream behind it is unpacked into a body of bounded
 * size, and BodyReader walks that body from the header to the last frame. The body's fields carry
 * no tags and are found by their order alone, so a failed read ends the parse. The overload that
 * takes a chart parses first and compares digests afterwards.
 */
#include "replay/ReplayReader.h"

#include <cstring>

#include <zstd.h>

#include "replay/ByteReader.h"
#include "replay/ReplayBounds.h"
#include "replay/ReplayFormat.h"

namespace fmt = replayformat;

namespace {

constexpr const char* kTruncated = "the replay ends in the middle of ";

// Any bit pattern can come in, NaN and infinity included, so the result still has to pass
// ReplayBounds.
float bitsFloat(uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads the body field by field; the first fault stops it and is kept.
class BodyReader {
  public:
    // in_ only views the body, which must therefore outlive this object.
    explicit BodyReader(std::string_view body) : in_(body) {}

    // Works once per object, because the read offset and the touch total are not reset. A
    // half-filled replay is dropped on failure.
    ReplayRead read() {
        Replay replay;
        if (readHeader(replay.header) && readFrames(replay.frames) && checkEnd()) {
            return {std::move(replay), {}};
        }
        return {std::nullopt, error_};
    }

  private:
    // Returns false in every case, so a caller can record the reason and give up in one statement.
    bool fail(std::string why) {
        if (error_.empty()) {
            error_ = std::move(why);
        }
        return false;
    }

    // An unsigned field of at most max, or a fault naming it.
    std::optional<uint64_t> bounded(const char* what, uint64_t max) {
        const std::optional<uint64_t> value = in_.unsignedVarint();
        if (!value) {
            fail(kTruncated + std::string(what));
            return std::nullopt;
        }
        if (*value > max) {
            fail(std::string(what) + " " + std::to_string(*value) + " is more than " + std::to_string(max));
            return std::nullopt;
        }
        return value;
    }

    // The signed counterpart of bounded: magnitude is the largest allowed distance from zero, with
    // both ends included.
    std::optional<int64_t> signedField(const char* what, int64_t magnitude) {
        const std::optional<int64_t> value = in_.signedVarint();
        if (!value) {
            fail(kTruncated + std::string(what));
            return std::nullopt;
        }
        if (*value < -magnitude || *value > magnitude) {
            fail(std::string(what) + " " + std::to_string(*value) + " is outside " +
                 std::to_string(-magnitude) + " to " + std::to_string(magnitude));
            return std::nullopt;
        }
        return value;
    }

    // Accepts all 32-bit values; what the bits mean is checked later, once they have become a
    // float.
    std::optional<uint32_t> word(const char* what) {
        const std::optional<uint32_t> value = in_.word32();
        if (!value) {
            fail(kTruncated + std::string(what));
        }
        return value;
    }

    bool readHeader(ReplayHeader& h) {
        // Each read below runs only if the one before it succeeded. The first failure leaves all
        // later values empty, so testing flags alone covers the chain.
        const auto songId = bounded("the song id", fmt::kMaxSongId);
        const auto difficulty = songId ? bounded("the difficulty", fmt::kMaxDifficulty) : std::nullopt;
        const auto digest = difficulty ? in_.bytes(h.chartDigest.size()) : std::nullopt;
        // in_.bytes records no reason of its own, so this does. Testing difficulty as well keeps
        // an earlier failure from being taken for a missing digest.
        if (difficulty && !digest) {
            return fail(kTruncated + std::string("the chart digest"));
        }
        const auto speed =
            digest ? signedField("the speed setting", fmt::kMaxSettingMagnitude) : std::nullopt;
        const auto offset =
            speed ? signedField("the timing offset", fmt::kMaxSettingMagnitude) : std::nullopt;
        const auto bpm = offset ? word("the song record's tempo") : std::nullopt;
        // Read with the widest 32-bit bound so that unknown bits get their own message below
        // instead of a range fault.
        const auto flags = bpm ? bounded("the flags", UINT32_MAX) : std::nullopt;
        if (!flags) {
            return false;
        }
        if ((*flags & ~uint64_t{fmt::kKnownFlags}) != 0) {
            return fail("the flags " + std::to_string(*flags) + " have bits this game does not know");
        }
        const auto versionBytes = bounded("the game version's length", fmt::kMaxVersionBytes);
        const auto version = versionBytes ? in_.bytes(*versionBytes) : std::nullopt;
        if (versionBytes && !version) {
            return fail(kTruncated + std::string("the game version"));
        }
        if (!version) {
            return false;
        }
        // From here every optional is known to hold a value within its upper bound, so the
        // dereferences and narrowing casts lose nothing. The digest and version are still views
        // into the body and are copied out.
        h.songId = static_cast<int32_t>(*songId);
        h.difficulty = static_cast<int32_t>(*difficulty);
        std::memcpy(h.chartDigest.data(), digest->data(), h.chartDigest.size());
        h.noteSpeed = static_cast<int32_t>(*speed);
        h.noteOffset = static_cast<int32_t>(*offset);
        h.recordBpm = bitsFloat(*bpm);
        h.autoplay = (*flags & fmt::kFlagAutoplay) != 0;
        h.musicMissing = (*flags & fmt::kFlagMusicMissing) != 0;
        h.gameVersion = std::string(*version);
        // Catches what the reads above let through: a song id or difficulty of 0, a tempo that is
        // negative or NaN, and unprintable bytes in the version.
        if (std::string fault = ReplayBounds::headerFault(h); !fault.empty()) {
            return fail(fault);
        }
        return true;
    }

    bool readFrames(std::vector<ReplayFrame>& frames) {
        const auto count = bounded("the frame count", fmt::kMaxFrames);
        if (!count) {
            return false;
        }
        // Every frame takes at least two bytes, so a count the body cannot hold is refused before
        // anything is reserved for it.
        if (*count > in_.remaining() / 2) {
            return fail("the frame count " + std::to_string(*count) + " is more than the replay holds");
        }
        frames.reserve(*count);
        // Positions are stored as differences from the previous frame, the first one from 0: 1000,
        // 16, 17 reads as 1000, 1016, 1033.
        int64_t positionMs = 0;
        for (uint64_t i = 0; i < *count; ++i) {
            ReplayFrame& frame = frames.emplace_back();
            if (!readFrame(frame, positionMs)) {
                // Puts the frame's index, counted from 0, before the reason already kept. It is
                // assigned directly because fail would leave the old text alone.
                error_ = "frame " + std::to_string(i) + ": " + error_;
                return false;
            }
            // Once the song has started it stays started, so the flag may change only from false
            // to true.
            if (i > 0 && frames[i - 1].songStarted && !frame.songStarted) {
                return fail("frame " + std::to_string(i) + " is before the song after the song has started");
            }
            positionMs = frame.positionMs;
        }
        return true;
    }

    bool readFrame(ReplayFrame& frame, int64_t previousMs) {
        // The head packs the touch count above the started bit: 5 means that the song has started
        // and two touches follow.
        const auto head = bounded("a frame", (uint64_t{fmt::kMaxTouchesPerFrame} << fmt::kFrameCountShift) |
                                                 fmt::kFrameSongStarted);
        // Twice the position bound, because a step from one end of the range to the other is still
        // legal. The sum is checked on its own below.
        const auto delta = head ? signedField("a frame's position", 2 * fmt::kMaxPositionMs) : std::nullopt;
        if (!delta) {
            return false;
        }
        frame.songStarted = (*head & fmt::kFrameSongStarted) != 0;
        frame.positionMs = previousMs + *delta;
        if (std::string fault = ReplayBounds::positionFault(frame.positionMs); !fault.empty()) {
            return fail(fault);
        }
        const uint64_t touches = *head >> fmt::kFrameCountShift;
        // Runs over the whole replay, so the total is capped however the touches are spread; the
        // head's bound has already capped this frame.
        touchCount_ += touches;
        if (touchCount_ > fmt::kMaxTouches) {
            return fail("the replay has more than " + std::to_string(fmt::kMaxTouches) + " touch events");
        }
        // A touch takes at least three bytes, one each for head, x and y. With 10 bytes left, a
        // count of 4 is refused before resize allocates for it.
        if (touches > in_.remaining() / 3) {
            return fail("the touch count " + std::to_string(touches) + " is more than the replay holds");
        }
        frame.touches.resize(touches);
        for (ReplayTouch& touch : frame.touches) {
            if (!readTouch(touch, frame.positionMs)) {
                return false;
            }
        }
        return true;
    }

    bool readTouch(ReplayTouch& t, int64_t framePositionMs) {
        // Allows all combinations of phase and flag bits up to the largest id, so the highest head
        // is 1023. A head of 37 is id 2, own position, phase Moved, with stepped coordinates.
        const auto head = bounded("a touch event", (uint64_t{fmt::kMaxTouchId} << fmt::kTouchIdShift) |
                                                       ((uint64_t{1} << fmt::kTouchIdShift) - 1));
        if (!head) {
            return false;
        }
        // The mask leaves 0 to 3, and each of these has an enumerator.
        t.phase = static_cast<ReplayPhase>(*head & fmt::kPhaseMask);
        t.ownPosition = (*head & fmt::kTouchOwnPosition) != 0;
        t.id = static_cast<int32_t>(*head >> fmt::kTouchIdShift);
        if (t.ownPosition) {
            const auto gap = signedField("a touch's distance from its frame", fmt::kMaxOwnPositionGapMs);
            if (!gap) {
                return false;
            }
            // Stored as a distance from the frame, whose position readFrame has already checked.
            // Otherwise positionMs stays 0 and ownPosition tells users to ignore it.
            t.positionMs = framePositionMs + *gap;
        }
        if ((*head & fmt::kTouchRawCoordinates) != 0) {
            const auto x = word("a touch's x");
            const auto y = x ? word("a touch's y") : std::nullopt;
            if (!y) {
                return false;
            }
            t.x = bitsFloat(*x);
            t.y = bitsFloat(*y);
        } else {
            // The bound is counted in steps, 100000 x 256 = 25600000. A stored 384 reads back as
            // 1.5 units.
            const int64_t limit = static_cast<int64_t>(fmt::kMaxCoordinate * fmt::kCoordinateSteps);
            const auto x = signedField("a touch's x", limit);
            const auto y = x ? signedField("a touch's y", limit) : std::nullopt;
            if (!y) {
                return false;
            }
            t.x = static_cast<float>(*x) / fmt::kCoordinateSteps;
            t.y = static_cast<float>(*y) / fmt::kCoordinateSteps;
        }
        // Raw coordinates may be NaN, infinite or too large, and a gap may carry the touch past
        // the song position bound although its frame is inside.
        if (std::string fault = ReplayBounds::touchFault(t, framePositionMs); !fault.empty()) {
            return fail(fault);
        }
        return true;
    }

    bool checkEnd() {
        // Leftover bytes mean that the counts and the data disagree, so the replay is refused.
        if (in_.remaining() > 0) {
            return fail(std::to_string(in_.remaining()) + " bytes follow the last frame");
        }
        return true;
    }

    ByteReader in_;
    std::string error_;
    uint64_t touchCount_ = 0;
};

// The body inside the compressed stream, or why it cannot be had.
std::optional<std::string> unpack(std::string_view packed, std::string& error) {
    // This size is only what the stream's header claims. It is bounded before the buffer is
    // allocated and compared with the real length after unpacking.
    const unsigned long long declared = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR) {
        error = "the replay's compressed stream is not a zstd frame";
        return std::nullopt;
    }
    // zstd lets a frame leave its size out, but the buffer here is sized from it.
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN) {
        error = "the replay's compressed stream does not say how long it unpacks";
        return std::nullopt;
    }
    if (declared > fmt::kMaxBodyBytes) {
        error = "the replay unpacks to " + std::to_string(declared) + " bytes, more than " +
                std::to_string(fmt::kMaxBodyBytes);
        return std::nullopt;
    }
    // Measures the first zstd frame alone. ZSTD_decompress would go on into a second frame
    // appended to it, so the comparison below demands that the first fill the whole input.
    const size_t frameBytes = ZSTD_findFrameCompressedSize(packed.data(), packed.size());
    if (ZSTD_isError(frameBytes)) {
        error = "the replay's compressed stream is cut short or broken";
        return std::nullopt;
    }
    if (frameBytes != packed.size()) {
        error = std::to_string(packed.size() - frameBytes) + " bytes follow the compressed stream";
        return std::nullopt;
    }
    std::string body(static_cast<size_t>(declared), '\0');
    const size_t unpacked = ZSTD_decompress(body.data(), body.size(), packed.data(), packed.size());
    // A stream that unpacks to fewer bytes than declared is refused too, as the rest of the body
    // would be zero filler.
    if (ZSTD_isError(unpacked) || unpacked != declared) {
        error = std::string("the replay's compressed stream is broken: ") +
                (ZSTD_isError(unpacked) ? ZSTD_getErrorName(unpacked) : "it unpacks to another length");
        return std::nullopt;
    }
    return body;
}

std::string preambleFault(std::string_view file) {
    if (file.size() > fmt::kMaxFileBytes) {
        return "the replay file is larger than " + std::to_string(fmt::kMaxFileBytes) + " bytes";
    }
    if (file.size() < fmt::kMagic.size() || file.substr(0, fmt::kMagic.size()) != fmt::kMagic) {
        return "this is not a replay file (it does not start with " + std::string(fmt::kMagic) + ")";
    }
    // The mark is there, but one or both version bytes are missing.
    if (file.size() < fmt::kPreambleBytes) {
        return "the replay ends before its format version";
    }
    // Low byte first, so the bytes 01 00 give 1. Going through uint8_t keeps a byte of 0x80 or
    // more from being sign-extended into the other.
    const auto version = static_cast<uint16_t>(static_cast<uint8_t>(file[fmt::kMagic.size()]) |
                                               (static_cast<uint8_t>(file[fmt::kMagic.size() + 1]) << 8));
    if (version != fmt::kVersion) {
        return "the replay's format version " + std::to_string(version) +
               " is not one this game reads (it reads " + std::to_string(fmt::kVersion) + ")";
    }
    return {};
}

}  // namespace

ReplayRead ReplayReader::read(std::string_view file) {
    if (std::string fault = preambleFault(file); !fault.empty()) {
        return {std::nullopt, fault};
    }
    std::string error;
    // preambleFault has made sure that the file is at least this long; substr throws when its
    // start lies past the end.
    const std::optional<std::string> body = unpack(file.substr(fmt::kPreambleBytes), error);
    if (!body) {
        return {std::nullopt, error};
    }
    // body stays alive until read returns, and the Replay it gives holds copies, not views.
    return BodyReader(*body).read();
}

ReplayRead ReplayReader::read(std::string_view file, std::string_view chartBytes) {
    // The digest lies inside the compressed body, so the replay must be parsed before it can be
    // compared; the chart is hashed only if that worked.
    ReplayRead result = read(file);
    if (result.replay) {
        if (std::string fault = chartMismatch(result.replay->header, ChartDigest::of(chartBytes));
            !fault.empty()) {
            return {std::nullopt, fault};
        }
    }
    return result;
}

std::string ReplayReader::chartMismatch(const ReplayHeader& header, const ChartDigest::Bytes& chartDigest) {
    if (header.chartDigest == chartDigest) {
        return {};
    }
    return "the replay was played on another chart (its chart's SHA-256 is " +
           ChartDigest::hex(header.chartDigest) + ", this chart's is " + ChartDigest::hex(chartDigest) + ")";
}
