#pragma once

#include <string>

#include "replay/Replay.h"

// What a replay's fields may hold, asked alike by the writer (which writes nothing it would not
// read back) and by the reader. Each answer is why the value is refused, or empty when it is fine.
class ReplayBounds {
  public:
    ReplayBounds() = delete;
    static std::string headerFault(const ReplayHeader& header);
    static std::string positionFault(int64_t positionMs);
    // A touch of a frame at framePositionMs.
    static std::string touchFault(const ReplayTouch& touch, int64_t framePositionMs);
    static std::string coordinateFault(float value);
};
