#include "charts/ChartRowInfo.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

struct Field {
    int ChartRowInfo::*member;
    size_t offset;
    size_t width;       // at least this many digits
    bool open = false;  // takes every digit to the end of the text; may be missing
};

// Where each type keeps its fields, after the type digit (offset 0) and the valid flag (offset 1).
// The header's song id is last and open-ended.
constexpr Field kHeaderFields[] = {{&ChartRowInfo::measureCount, 2, 3}, {&ChartRowInfo::songId, 5, 2, true}};
constexpr Field kBarFields[] = {
    {&ChartRowInfo::barIndex, 2, 3}, {&ChartRowInfo::numerator, 5, 2}, {&ChartRowInfo::denominator, 7, 2}};
constexpr Field kTempoFields[] = {
    {&ChartRowInfo::barIndex, 2, 3}, {&ChartRowInfo::position, 5, 3}, {&ChartRowInfo::split, 8, 3}};
constexpr Field kNoteFields[] = {{&ChartRowInfo::barIndex, 2, 3}, {&ChartRowInfo::position, 5, 3},
                                 {&ChartRowInfo::split, 8, 3},    {&ChartRowInfo::side, 11, 1},
                                 {&ChartRowInfo::line, 12, 1},    {&ChartRowInfo::kind, 13, 2},
                                 {&ChartRowInfo::pairNo, 15, 3}};

struct Layout {
    const Field* begin;
    const Field* end;
};

constexpr std::array<Layout, 4> kLayouts = {{
    {std::begin(kHeaderFields), std::end(kHeaderFields)},
    {std::begin(kBarFields), std::end(kBarFields)},
    {std::begin(kTempoFields), std::end(kTempoFields)},
    {std::begin(kNoteFields), std::end(kNoteFields)},
}};

// Room for every field at its widest: 2 + 6 ints of up to 11 characters, with room to spare.
constexpr size_t kMaxText = 128;

// `value` in at least `width` characters, zero-padded after any sign.
char* putNumber(char* out, char* end, int value, size_t width) {
    // The usual field: a number that fits its width, written from its last digit.
    if (value >= 0 && width <= 9 && static_cast<size_t>(end - out) >= width) {
        int limit = 1;
        for (size_t i = 0; i < width; ++i) {
            limit *= 10;
        }
        if (value < limit) {
            for (size_t i = width; i-- > 0;) {
                out[i] = static_cast<char>('0' + value % 10);
                value /= 10;
            }
            return out + width;
        }
    }
    size_t digits = width;
    if (value < 0) {
        *out++ = '-';
        digits = width > 0 ? width - 1 : 0;
    }
    char text[16];
    const auto [last, ec] = std::to_chars(text, text + sizeof text, value < 0 ? -int64_t{value} : value);
    const auto length = static_cast<size_t>(last - text);
    for (size_t i = length; i < digits && out < end; ++i) {
        *out++ = '0';
    }
    for (const char* c = text; c < last && out < end; ++c) {
        *out++ = *c;
    }
    return out;
}

bool digitsAt(std::string_view info, size_t offset, size_t width, int& out) {
    if (info.size() < offset + width) {
        return false;
    }
    int value = 0;
    for (size_t i = offset; i < offset + width; ++i) {
        const char c = info[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

std::string ChartRowInfo::format() const {
    char text[kMaxText];
    char* const end = text + sizeof text;
    char* out = putNumber(text, end, type, 1);
    out = putNumber(out, end, valid ? 1 : 0, 1);
    if (type >= 0 && static_cast<size_t>(type) < kLayouts.size()) {
        const Layout& layout = kLayouts[static_cast<size_t>(type)];
        for (const Field* f = layout.begin; f != layout.end; ++f) {
            out = putNumber(out, end, this->*(f->member), f->width);
        }
    }
    return std::string(text, out);
}

std::optional<ChartRowInfo> ChartRowInfo::parse(std::string_view info) {
    ChartRowInfo row;
    int flag = 0;
    if (!digitsAt(info, 0, 1, row.type) || !digitsAt(info, 1, 1, flag) ||
        static_cast<size_t>(row.type) >= kLayouts.size()) {
        return std::nullopt;
    }
    row.valid = flag != 0;
    const Layout& layout = kLayouts[static_cast<size_t>(row.type)];
    for (const Field* f = layout.begin; f != layout.end; ++f) {
        if (f->open) {
            // A song id has as many digits as it needs; a header without a readable one still
            // gives its measure count, which is all the loader takes from it.
            const size_t width = info.size() > f->offset ? std::min<size_t>(info.size() - f->offset, 9) : 0;
            if (width == 0 || !digitsAt(info, f->offset, width, row.*(f->member))) {
                row.*(f->member) = 0;
            }
            continue;
        }
        if (!digitsAt(info, f->offset, f->width, row.*(f->member))) {
            return std::nullopt;
        }
    }
    return row;
}
