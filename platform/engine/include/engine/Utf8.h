#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// UTF-8 helpers for text input: the number of characters, and the text cut to at most n
// characters. Each byte of a broken sequence counts as one character; sanitize drops them.
std::size_t utf8Length(const std::string& text);
std::string utf8Prefix(const std::string& text, std::size_t characters);
// Drops broken UTF-8 and control characters (and line breaks unless multiLine).
std::string utf8Sanitize(const std::string& text, bool multiLine);
// At most n characters of outside input, safe to print in a message: control characters and
// broken bytes are written as \xNN (tab, line breaks and the backslash as \t, \n, \r, \\), and
// "..." follows when the text was cut.
std::string utf8Excerpt(std::string_view text, std::size_t characters);
// Removes the last character.
void utf8PopBack(std::string& text);

// Replaces every broken byte with U+FFFD, so text from outside can be drawn as it came.
std::string utf8Repair(const std::string& text);

}  // namespace engine
