/*
 * Encodes integers into one growing string, low-order bits first.
 */
#include "replay/ByteWriter.h"

void ByteWriter::unsignedVarint(uint64_t value) {
    // 300 goes out as 0xac 0x02: a set high bit says that another byte follows.
    while (value >= 0x80) {
        data_.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    data_.push_back(static_cast<char>(value));
}

void ByteWriter::signedVarint(int64_t value) {
    const uint64_t bits = static_cast<uint64_t>(value);
    // -1 becomes 1, 1 becomes 2 and -2 becomes 3.
    unsignedVarint((bits << 1) ^ (value < 0 ? ~uint64_t{0} : uint64_t{0}));
}

void ByteWriter::word32(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        data_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

void ByteWriter::bytes(std::string_view data) {
    data_.append(data);
}
