#pragma once

#include <cstdint>

#include "rules/Lanes.h"
#include "rules/ResultContract.h"

// The play's numbers, each named once with the value that charts, save files and server records
// store. Use the names: swapping two of these must not compile into a silent fault.
namespace terms {

// Note kinds, as chart rows and the play's note list carry them.
constexpr int kTap = 1;
constexpr int kFlickUp = 2;
constexpr int kFlickDown = 3;
constexpr int kFlickLeft = 4;
constexpr int kFlickRight = 5;
constexpr int kHoldStart = 6;
constexpr int kRelease = 7;

constexpr bool isFlick(int kind) {
    return kind >= kFlickUp && kind <= kFlickRight;
}

// The lanes, numbered 1 to kLanes from the left.
constexpr int kLanes = lanes::kCount;

// Flick directions as the flick judging takes them, in the order of the flick kinds.
constexpr int kDirectionUp = 1;
constexpr int kDirectionDown = 2;
constexpr int kDirectionLeft = 3;
constexpr int kDirectionRight = 4;

constexpr int flickDirectionOf(int flickKind) {
    return flickKind - kFlickUp + kDirectionUp;
}

// The chart's time unit: 2400 counts a beat, 9600 a 4/4 bar.
constexpr int kCountsPerBeat = 2400;
constexpr int kCountsPerBar = 4 * kCountsPerBeat;

}  // namespace terms
