#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One row of a converted chart, as the converter makes it and the loader reads it: its fields in
// the "info" text (ChartRowInfo), a tempo row's tempo, and the header row's song.
struct ChartRow {
    std::string info;
    std::optional<float> bpm;
    std::optional<int32_t> songId;

    bool operator==(const ChartRow&) const = default;
};
