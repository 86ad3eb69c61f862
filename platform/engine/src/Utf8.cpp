/*
 * Counts, cuts, cleans and prints UTF-8 text that may contain broken bytes. The functions step
 * through it with readSequence, which takes at least one byte each time, so their loops come to an
 * end. A character here is one code point or one broken byte, not what a reader sees as one letter
 * with its accents.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Utf8.h"

namespace engine {

namespace {

struct Sequence {
    std::size_t length;  // bytes taken, at least 1
    bool valid;
    // This is 0 for a broken byte, the same as for a real NUL, so valid has to be checked as well.
    char32_t codepoint;
};

// Reads one UTF-8 sequence at i; a broken one takes a single byte.
Sequence readSequence(std::string_view s, std::size_t i) {
    // The caller must make sure that i is inside the text.
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        return {1, true, lead};
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 could only spell values below 0x80, which fit in one byte, so they start
    // nothing valid. The lead gives its low bits and each further byte adds six: C3 A9 gives 3,
    // then 3 * 64 + 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {1, false, 0};
    }
    // A sequence cut off by the end of the text counts byte by byte.
    if (i + length > s.size()) {
        return {1, false, 0};
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            return {1, false, 0};
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses values written longer than needed, surrogates and what lies beyond Unicode: E0 80 AF
    // gives 0x2F, below the minimum 0x800, and F4 90 80 80 gives 0x110000.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {1, false, 0};
    }
    return {length, true, cp};
}

}  // namespace

std::size_t utf8Length(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += readSequence(text, i).length) {
        ++n;
    }
    return n;
}

// The cut falls between sequences, so a valid character is not split. A text with fewer characters
// comes back whole.
std::string utf8Prefix(const std::string& text, std::size_t characters) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < characters && i < text.size(); ++n) {
        i += readSequence(text, i).length;
    }
    return text.substr(0, i);
}

std::string utf8Sanitize(const std::string& text, bool multiLine) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Sequence seq = readSequence(text, i);
        const char32_t cp = seq.codepoint;
        // Broken bytes and control characters are dropped, tabs included; a line feed stays only
        // in multi-line text.
        const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0);
        if (seq.valid && (!control || (multiLine && cp == '\n'))) {
            out.append(text, i, seq.length);
        }
        i += seq.length;
    }
    return out;
}

std::string utf8Repair(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Sequence seq = readSequence(text, i);
        if (seq.valid) {
            out.append(text, i, seq.length);
        } else {
            // These are the bytes of U+FFFD, one for each broken byte: E2 82 at the end of a text
            // becomes two marks.
            out += "\xEF\xBF\xBD";
        }
        i += seq.length;
    }
    return out;
}

// The limit counts characters read, so the result can be longer: the control character C2 85
// counts once and prints as \xC2\x85.
std::string utf8Excerpt(std::string_view text, std::size_t characters) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t i = 0;
    for (std::size_t n = 0; n < characters && i < text.size(); ++n) {
        const Sequence seq = readSequence(text, i);
        const char32_t cp = seq.codepoint;
        // Doubled, so that a backslash in the text cannot be mistaken for the start of an escape
        // written here.
        if (seq.valid && cp == '\\') {
            out += "\\\\";
        } else if (seq.valid && cp == '\t') {
            out += "\\t";
        } else if (seq.valid && cp == '\n') {
            out += "\\n";
        } else if (seq.valid && cp == '\r') {
            out += "\\r";
        } else if (seq.valid && !(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))) {
            out.append(text.substr(i, seq.length));
        } else {
            // A control character or a broken byte is shown by its code, never sent to a terminal.
            for (std::size_t k = 0; k < seq.length; ++k) {
                const auto byte = static_cast<unsigned char>(text[i + k]);
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            }
        }
        i += seq.length;
    }
    if (i < text.size()) {
        out += "...";
    }
    return out;
}

void utf8PopBack(std::string& text) {
    if (text.empty()) {
        return;
    }
    // The last sequence starts at the last byte that is not a continuation byte, if that
    // sequence really reaches the end; otherwise the last byte alone is broken.
    std::size_t start = text.size() - 1;
    // A sequence has at most three continuation bytes, so three steps back are enough.
    for (std::size_t back = 0;
         back < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++back) {
        --start;
    }
    const Sequence seq = readSequence(text, start);
    // For "a" followed by E2 82 AC, start is 1 and 1 + 3 equals the size 4, so three bytes go. For
    // "a" followed by a lone 80, start is 0 and 0 + 1 is not 2, so only the last byte goes.
    if (start + seq.length == text.size()) {
        text.erase(start);
    } else {
        text.pop_back();
    }
}

}  // namespace engine
