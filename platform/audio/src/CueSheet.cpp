/*
 * Converts cue sheets to and from a little-endian byte format and checks what it reads.
 * encodeCueSheet appends a header and one variable-length record per cue through Writer;
 * decodeCueSheet takes the same fields in the same order through Reader, so a change to one side
 * needs the matching change on the other. Counts, rates and sizes are read as wide unsigned values
 * and narrowed only after a range check. The decoder fills the caller's sheet as it goes, so after
 * a failure its contents must not be used.
 */
#include "audio/CueSheet.h"
#include "Report.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace audio {

namespace {

class Writer {
  public:
    void bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    void u16(uint16_t v) {
        for (int i = 0; i < 2; ++i) {
            out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    std::vector<uint8_t> take() { return std::move(out_); }

  private:
    std::vector<uint8_t> out_;
};

// Reads little-endian fields and remembers whether it ever ran past the end.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    size_t remaining() const { return bytes_.size() - at_; }
    // A failed read is remembered: from then on each field comes back as 0 and the position stays
    // put, so a caller can read a whole record and ask ok once. width must be at most 8, the bytes
    // a uint64_t holds.
    uint64_t unsignedField(int width) {
        if (!ok_ || remaining() < static_cast<size_t>(width)) {
            ok_ = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < width; ++i) {
            v |= static_cast<uint64_t>(bytes_[at_ + i]) << (8 * i);
        }
        at_ += width;
        return v;
    }
    // Compares n with what remains before building the string, so a false length allocates
    // nothing.
    std::string text(size_t n) {
        if (!ok_ || remaining() < n) {
            ok_ = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(bytes_.data() + at_), n);
        at_ += n;
        return s;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

// Rounds down: 100000 frames at 44100 Hz give 2267 ms. The builder and the decoder both use this
// function, so their results agree to the millisecond. The product stays within 64 bits for the
// frame counts the decoder accepts, which go up to 2^40.
int64_t lengthMsOf(int64_t frames, int sampleRate) {
    return sampleRate > 0 && frames > 0 ? frames * 1000 / sampleRate : 0;
}

namespace {

// The version a sheet is written in: its own, unless that one cannot hold what it says.
uint32_t versionToWrite(const CueSheet& sheet) {
    const bool loops =
        std::any_of(sheet.cues.begin(), sheet.cues.end(), [](const CueRecord& c) { return c.loop; });
    // An older sheet with a looping cue moves up to kCueSheetVersion, because the decoder treats
    // the loop flag as unknown in versions before kFirstVersionWithLoops.
    if (sheet.version < kOldestCueSheetVersion || sheet.version > kCueSheetVersion ||
        (loops && sheet.version < kFirstVersionWithLoops)) {
        return kCueSheetVersion;
    }
    return sheet.version;
}

}  // namespace

std::vector<uint8_t> encodeCueSheet(const CueSheet& sheet) {
    Writer w;
    w.bytes(kCueSheetMagic, 4);
    w.u32(versionToWrite(sheet));
    w.u32(static_cast<uint32_t>(sheet.cues.size()));
    w.u32(0);
    w.u64(static_cast<uint64_t>(sheet.waveBankSize));
    for (const CueRecord& c : sheet.cues) {
        w.u32(static_cast<uint32_t>(c.id));
        w.u32((c.streamed ? kCueStreamedFlag : 0u) | (c.loop ? kCueLoopFlag : 0u));
        w.u32(static_cast<uint32_t>(c.channels));
        w.u32(static_cast<uint32_t>(c.sampleRate));
        w.u64(static_cast<uint64_t>(c.frames));
        w.u64(static_cast<uint64_t>(c.lengthMs));
        w.u64(static_cast<uint64_t>(c.offset));
        w.u64(static_cast<uint64_t>(c.size));
        // Cuts long names to the limit the decoder enforces; the length written is that of the cut
        // name.
        const size_t n = std::min(c.name.size(), kMaxCueNameBytes);
        w.u16(static_cast<uint16_t>(n));
        w.bytes(c.name.data(), n);
    }
    return w.take();
}

bool decodeCueSheet(std::span<const uint8_t> bytes, CueSheet& sheet, std::string* error) {
    sheet = CueSheet{};
    if (bytes.size() < static_cast<size_t>(kCueSheetHeaderSize)) {
        return fail(error, "cue sheet too short for its header");
    }
    if (std::memcmp(bytes.data(), kCueSheetMagic, 4) != 0) {
        return fail(error, "not a cue sheet (bad magic)");
    }
    Reader r(bytes.subspan(4));
    const uint64_t version = r.unsignedField(4);
    if (version < kOldestCueSheetVersion || version > kCueSheetVersion) {
        return fail(error, "cue sheet version " + std::to_string(version) + " is not supported");
    }
    sheet.version = static_cast<uint32_t>(version);
    const uint64_t knownFlags =
        version >= kFirstVersionWithLoops ? (kCueStreamedFlag | kCueLoopFlag) : kCueStreamedFlag;
    const uint64_t count = r.unsignedField(4);
    if (r.unsignedField(4) != 0) {
        return fail(error, "cue sheet's reserved field is not 0");
    }
    const uint64_t waveBankSize = r.unsignedField(8);
    if (count > kMaxCues) {
        return fail(error, "cue sheet claims " + std::to_string(count) + " cues");
    }
    if (waveBankSize < static_cast<uint64_t>(kWaveBankHeaderSize) || waveBankSize > (uint64_t{1} << 40)) {
        return fail(error, "cue sheet gives an impossible wave bank size");
    }
    sheet.waveBankSize = static_cast<int64_t>(waveBankSize);
    std::unordered_set<int32_t> seen;
    for (uint64_t i = 0; i < count; ++i) {
        const std::string where = "cue " + std::to_string(i) + ": ";
        CueRecord c;
        // Ids of 2^31 and up turn negative in this cast, so the check below refuses them.
        c.id = static_cast<int32_t>(r.unsignedField(4));
        const uint64_t flags = r.unsignedField(4);
        const uint64_t channels = r.unsignedField(4);
        const uint64_t rate = r.unsignedField(4);
        const uint64_t frames = r.unsignedField(8);
        const uint64_t lengthMs = r.unsignedField(8);
        const uint64_t offset = r.unsignedField(8);
        const uint64_t size = r.unsignedField(8);
        const uint64_t nameLength = r.unsignedField(2);
        if (nameLength > kMaxCueNameBytes) {
            return fail(error, where + "name too long");
        }
        c.name = r.text(nameLength);
        // One check covers the whole record, since Reader keeps its failure. It has to come before
        // the values are judged, or the zeros of a short read would be reported as wrong fields.
        if (!r.ok()) {
            return fail(error, "cue sheet truncated in cue " + std::to_string(i));
        }
        if (c.id < 0 || !seen.insert(c.id).second) {
            return fail(error, where + "id " + std::to_string(c.id) + " is negative or repeated");
        }
        if ((flags & ~knownFlags) != 0) {
            return fail(error, where + "unknown flags");
        }
        if (channels < 1 || channels > static_cast<uint64_t>(kMaxChannels)) {
            return fail(error, where + std::to_string(channels) + " channels (1 or 2 allowed)");
        }
        if (rate < static_cast<uint64_t>(kMinSampleRate) || rate > static_cast<uint64_t>(kMaxSampleRate)) {
            return fail(error, where + "sample rate " + std::to_string(rate) + " out of range");
        }
        if (frames > (uint64_t{1} << 40)) {
            return fail(error, where + "impossible length");
        }
        c.streamed = (flags & kCueStreamedFlag) != 0;
        c.loop = (flags & kCueLoopFlag) != 0;
        c.channels = static_cast<int>(channels);
        c.sampleRate = static_cast<int>(rate);
        c.frames = static_cast<int64_t>(frames);
        c.lengthMs = lengthMsOf(c.frames, c.sampleRate);
        // The stored length must equal the one worked out again from the frames, so users of
        // either value cannot disagree about how long the cue is.
        if (lengthMs != static_cast<uint64_t>(c.lengthMs)) {
            return fail(error, where + "length in ms does not match its frames");
        }
        // Offsets are checked without ever adding past the wave bank's size, so no sum can wrap.
        if (offset < static_cast<uint64_t>(kWaveBankHeaderSize) || offset > waveBankSize || size == 0 ||
            size > waveBankSize - offset) {
            // In a wave bank of 1000 bytes, a cue at offset 900 may take up to 100 bytes; 101 ends
            // here.
            return fail(error, where + "audio lies outside the wave bank");
        }
        c.offset = static_cast<int64_t>(offset);
        c.size = static_cast<int64_t>(size);
        sheet.cues.push_back(std::move(c));
    }
    // The cue count must account for every byte; leftovers point to a count or a record that is
    // wrong.
    if (r.remaining() != 0) {
        return fail(error, "cue sheet has " + std::to_string(r.remaining()) + " stray bytes at its end");
    }
    return true;
}

}  // namespace audio
