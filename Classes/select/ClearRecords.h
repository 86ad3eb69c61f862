#pragma once

#include <cstdint>

#include "engine/Variant.h"

// The best results kept on the device, as the selection screens read them: one record per song
// and difficulty ("mid", "diff", "score", "clear", "chain", "note").
class ClearRecords {
  public:
    ClearRecords() = delete;

    // Every record of "save/save.plist"; none when the file is missing or unreadable.
    static engine::VariantList all();
    // The rank code of a score: 8 for 1000000, 7 from 950000, 6 from 900000, 5 from 850000,
    // 4 from 800000, 3 below that, 0 for a negative score.
    static int rankOf(int64_t score);
};
