#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace server {

// The number of code points in valid UTF-8 text (shortest forms only, no surrogates, at most
// U+10FFFF); nothing for anything else.
std::optional<size_t> utf8Length(std::string_view text);

// Passes and session codes are made on the device from these 62 characters and nothing else,
// so anything outside them is a forgery or a broken client.
bool isToken(std::string_view text, size_t length);

// Combining marks a character may carry: enough for the scripts that stack two or three, too few
// to draw a tower of marks over the rows around a name.
inline constexpr size_t kMaxCombiningMarks = 3;

// What a player may call themselves: 1 to 12 characters of valid UTF-8 without control
// characters (C0, DEL, C1) or text-direction controls, starting with a character of its own and
// with at most kMaxCombiningMarks marks on each, so a name shows on one line, in its own place,
// everywhere it is shown.
bool isPlayerName(std::string_view text);

// A decimal integer as the game writes one ("%i", "%lu"): an optional minus, 1 to 18 digits,
// nothing else (no plus, no spaces, no leading zeros beyond a lone 0).
std::optional<int64_t> parseDecimal(std::string_view text);

}  // namespace server
