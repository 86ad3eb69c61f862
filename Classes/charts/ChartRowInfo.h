#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The fields of a chart row. Their text form, in which rows are written down (tests, fuzz seeds,
// messages), is fixed-width decimal fields with leading zeros, the row type first and the valid flag
// second, then the fields of that type at the offsets that chart rows have always had:
//   header  0 1 mmm ii      measureCount, song id (two digits or more, to the end)
//   bar     1 1 bbb nn dd   barIndex, numerator, denominator
//   tempo   2 1 bbb ppp sss barIndex, position, split
//   note    3 1 bbb ppp sss s l kk ccc   ... side, line, kind, pairNo
// A row with valid flag 0, or of a type not listed, means nothing.
struct ChartRowInfo {
    enum Type : int { kHeader = 0, kBar = 1, kTempo = 2, kNote = 3 };

    int type = kHeader;
    bool valid = true;
    int measureCount = 0;  // header
    int songId = 0;        // header
    int barIndex = 0;      // bar, tempo, note
    int numerator = 0;     // bar
    int denominator = 0;   // bar
    int position = 0;      // tempo, note
    int split = 0;         // tempo, note
    int side = 0;          // note
    int line = 0;          // note
    int kind = 0;          // note
    int pairNo = 0;        // note

    // The row's text; a field wider than its place takes more digits, as printf's "%03i" would.
    std::string format() const;
    // The fields of a row's text; nothing when its type is unknown or one of its type's fields is short or
    // not all digits (a header's song id may be missing).
    static std::optional<ChartRowInfo> parse(std::string_view info);
    // The row that a text which parse cannot read stands for: one that means nothing.
    static ChartRowInfo unreadable() { return ChartRowInfo{.valid = false}; }

    bool operator==(const ChartRowInfo&) const = default;
};
