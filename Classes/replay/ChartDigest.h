#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The SHA-256 of a chart file's bytes, which ties a replay to the very chart it was played on.
class ChartDigest {
  public:
    using Bytes = std::array<uint8_t, 32>;

    ChartDigest() = delete;
    static Bytes of(std::string_view chartBytes);
    static std::string hex(const Bytes& digest);
};
