#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Reads what ByteWriter wrote, never past the end: each read gives nothing once the data runs
// out or a variable-length integer is longer than 64 bits can hold.
class ByteReader {
  public:
    explicit ByteReader(std::string_view data) : data_(data) {}

    std::optional<uint64_t> unsignedVarint();
    std::optional<int64_t> signedVarint();
    std::optional<uint32_t> word32();
    std::optional<std::string_view> bytes(size_t count);

    size_t remaining() const { return data_.size() - at_; }
    size_t offset() const { return at_; }

  private:
    std::string_view data_;
    size_t at_ = 0;
};
