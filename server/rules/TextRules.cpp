/*
 * Checks text and turns it into values without throwing: a failed check gives false or an empty
 * optional. The length and name checks walk the text through one strict UTF-8 decoder, which moves
 * their index forward, and they stop at the first bad sequence. Tokens and decimals are plain
 * ASCII, so they are checked byte by byte.
 */
#include "rules/TextRules.h"

namespace server {

namespace {

// Decodes the code point starting at text[i]; advances i past it. Nothing for invalid UTF-8.
std::optional<uint32_t> nextCodePoint(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t extra;
    uint32_t cp;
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
        return std::nullopt;
    }
    // The last continuation byte is at i + extra, so that position must lie inside the text before
    // the loop reads it.
    if (i + extra >= text.size()) {
        return std::nullopt;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    i += extra + 1;
    return cp;
}

bool isControl(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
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
    for (size_t i = 0; i < text.size();) {
        const auto cp = nextCodePoint(text, i);
        if (!cp || isControl(*cp)) {
            return false;
        }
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
    // Eighteen digits reach at most 999999999999999999, which fits int64_t, so the loop below
    // cannot overflow. The minus is already gone, so a lone "-" is empty here and is refused.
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
