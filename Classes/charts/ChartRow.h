#pragma once

#include <cstdint>
#include <optional>

#include "charts/ChartRowInfo.h"

// One row of a converted chart, as the converter makes it and the loader reads it: its fields
// (ChartRowInfo, plain numbers: nothing is written out as text and read back), a tempo row's
// tempo, and the header row's song.
struct ChartRow {
    ChartRowInfo info;
    std::optional<float> bpm;
    std::optional<int32_t> songId;

    bool operator==(const ChartRow&) const = default;
};
