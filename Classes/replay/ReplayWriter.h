#pragma once

#include <string>

#include "replay/Replay.h"

// Packs a replay into the bytes of a replay file (docs/replay.md). A replay that the reader would
// refuse (a field out of its bounds) is not written: the result is then empty and why says why.
class ReplayWriter {
  public:
    ReplayWriter() = delete;
    static std::string write(const Replay& replay, std::string* why = nullptr);
};
