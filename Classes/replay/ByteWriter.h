#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the replay body's fields: variable-length integers (7 bits a byte, low first; signed
// ones zigzagged so that small negatives stay short) and fixed little-endian words.
class ByteWriter {
  public:
    void unsignedVarint(uint64_t value);
    void signedVarint(int64_t value);
    void word32(uint32_t value);
    void bytes(std::string_view data);

    const std::string& data() const { return data_; }
    std::string take() { return std::move(data_); }

  private:
    std::string data_;
};
