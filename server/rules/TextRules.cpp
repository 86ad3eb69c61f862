/*
 * Checks short texts and turns decimal digits into a number. utf8Length and isPlayerName walk the
 * text with nextCodePoint, which moves their index forward and gives nothing on malformed UTF-8,
 * so both stop at the first bad sequence. isToken and parseDecimal accept only ASCII and work on
 * single bytes.
 */
#include "rules/TextRules.h"

#include <initializer_list>

namespace server {

namespace {

// Decodes the code point starting at text[i]; advances i past it. Nothing for invalid UTF-8.
std::optional<uint32_t> nextCodePoint(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t extra;
    uint32_t cp;
    // The smallest code point that needs this many bytes; a lower one was written in too long a
    // form.
    uint32_t minimum;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        // Continuation bytes (80 to BF) and bytes from F8 up cannot start a character.
        return std::nullopt;
    }
    // The last byte needed is at i + extra: in a text of 3 bytes, a three-byte form starting at 1
    // would need index 3 and is refused as cut short.
    if (i + extra >= text.size()) {
        return std::nullopt;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3, and (3 << 6) | 0x29 gives 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the two-byte minimum of 0x80, and is refused here.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    i += extra + 1;
    return cp;
}

bool isControl(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

struct Range {
    uint32_t first, last;
};

bool within(uint32_t cp, std::initializer_list<Range> ranges) {
    for (const Range& r : ranges) {
        if (cp >= r.first && cp <= r.last) {
            return true;
        }
    }
    return false;
}

// The marks and embeddings, overrides and isolates that change the order text is shown in.
bool isDirectionControl(uint32_t cp) {
    return within(cp, {{0x061C, 0x061C}, {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2066, 0x2069}});
}

// Marks drawn onto the character before them: the combining blocks, and the vowel and tone
// marks of the scripts that stack them.
bool isCombiningMark(uint32_t cp) {
    return within(cp, {{0x0300, 0x036F},
                       {0x0483, 0x0489},
                       {0x0591, 0x05C7},
                       {0x0610, 0x061A},
                       {0x064B, 0x065F},
                       {0x0670, 0x0670},
                       {0x06D6, 0x06ED},
                       {0x0E31, 0x0E31},
                       {0x0E34, 0x0E3A},
                       {0x0E47, 0x0E4E},
                       {0x0EB1, 0x0EB1},
                       {0x0EB4, 0x0EBC},
                       {0x0EC8, 0x0ECD},
                       {0x1AB0, 0x1AFF},
                       {0x1DC0, 0x1DFF},
                       {0x20D0, 0x20FF},
                       {0x302A, 0x302F},
                       {0x3099, 0x309A},
                       {0xFE20, 0xFE2F}});
}

}  // namespace

std::optional<size_t> utf8Length(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        if (!nextCodePoint(text, i)) {
            return std::nullopt;
        }
        ++count;
    }
    return count;
}

bool isToken(std::string_view text, size_t length) {
    if (text.size() != length) {
        return false;
    }
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool isPlayerName(std::string_view text) {
    size_t count = 0;
    size_t marks = 0;
    for (size_t i = 0; i < text.size();) {
        const auto cp = nextCodePoint(text, i);
        if (!cp || isControl(*cp) || isDirectionControl(*cp)) {
            return false;
        }
        // Any character that is not a mark starts the run again at 0.
        marks = isCombiningMark(*cp) ? marks + 1 : 0;
        // count is still 0 at the first character, so a leading mark is refused, as is a fourth
        // mark in a row.
        if (marks > kMaxCombiningMarks || (marks > 0 && count == 0)) {
            return false;
        }
        // Marks count towards the 12 as well: a letter with two combining marks uses up three.
        ++count;
    }
    return count >= 1 && count <= 12;
}

std::optional<int64_t> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // The minus is already gone, so a lone "-" is empty here and "-0" passes as 0. Eighteen digits
    // reach at most 999,999,999,999,999,999, which fits int64_t, so the loop needs no overflow
    // test.
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

}  // namespace server
