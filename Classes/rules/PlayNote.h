#pragma once

#include <cstdint>

// One note of a chart as the play core judges it: plain values, made by the chart reading (see
// charts/ChartNotes.h) or by the play screen from its notes, in the play's note order.
struct PlayNote {
    static constexpr int32_t kNoHoldEnd = -1;

    int32_t noteNo = 0;  // 1 up, in load order
    int32_t kind = 0;    // terms::kTap ... terms::kRelease; a hold's end is kRelease or the flick it ends in
    int32_t lane = 0;    // 1 to lanes::kCount
    int64_t count = 0;   // the chart count at which it is to be hit (the timing offset included)
    int32_t pairNo = 0;  // the chart's pair number: what pairs a hold start with its end
    int32_t scoreVol = 0;  // its share of the maximum score
    float bpm = 0;         // the tempo its windows were first made for
    // A hold start: the index (in the note order) of its end note and the end's count; a hold end
    // carries holdData too. A hold start without an end (kNoHoldEnd) is played as a tap.
    int32_t holdEnd = kNoHoldEnd;
    int64_t holdEndCount = 0;
    bool holdData = false;

    bool isHoldStartWithEnd() const;
    bool isLoneHoldStart() const;

    bool operator==(const PlayNote&) const = default;
};
