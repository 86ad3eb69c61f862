/*
 * Reads numbers and byte runs from a view, moving at_ forward as it goes. Input that is too short
 * or malformed gives nullopt; a failed varint leaves at_ after the bytes it used.
 */
#include "replay/ByteReader.h"

namespace {

constexpr int kMaxVarintBytes = 10;

}  // namespace

std::optional<uint64_t> ByteReader::unsignedVarint() {
    uint64_t value = 0;
    for (int i = 0; i < kMaxVarintBytes; ++i) {
        if (at_ >= data_.size()) {
            return std::nullopt;
        }
        const auto byte = static_cast<uint8_t>(data_[at_++]);
        // The tenth byte holds only the 64th bit.
        if (i == kMaxVarintBytes - 1 && byte > 1) {
            return std::nullopt;
        }
        // Seven bits per byte, lowest first: AC 02 gives 44 + (2 << 7) = 300.
        value |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> ByteReader::signedVarint() {
    const std::optional<uint64_t> bits = unsignedVarint();
    if (!bits) {
        return std::nullopt;
    }
    // Zigzag: 0, 1, 2, 3 become 0, -1, 1, -2.
    return static_cast<int64_t>((*bits >> 1) ^ (~(*bits & 1) + 1));
}

std::optional<uint32_t> ByteReader::word32() {
    const std::optional<std::string_view> raw = bytes(4);
    if (!raw) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 01 02 00 00 gives 513.
        value |= static_cast<uint32_t>(static_cast<uint8_t>((*raw)[static_cast<size_t>(i)])) << (8 * i);
    }
    return value;
}

std::optional<std::string_view> ByteReader::bytes(size_t count) {
    // Comparing with what is left avoids a sum that could overflow.
    if (count > remaining()) {
        return std::nullopt;
    }
    const std::string_view part = data_.substr(at_, count);
    at_ += count;
    return part;
}
