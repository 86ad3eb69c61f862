#pragma once

#include <optional>
#include <string>

// A game file that cannot be read is never written over: it is kept beside itself as
// "FILE.broken-DATE" (DATE the local time, a number after it for a second one of the same
// second), so that what it holds can still be rescued.
class BrokenFile {
  public:
    BrokenFile() = delete;

    // Renames `file` to a free kept name and returns that name; nullopt when it cannot be kept,
    // with the reason in `error`.
    static std::optional<std::string> keepAside(const std::string& file, std::string* error = nullptr);

    static constexpr int kMaxSameSecond = 1000;
};
