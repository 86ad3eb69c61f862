#pragma once

#include <cstddef>
#include <string>

namespace engine {

// UTF-8 helpers for text input: the number of characters, and the text cut to at most n
// characters. Each byte of a broken sequence counts as one character; sanitize drops them.
std::size_t utf8Length(const std::string& text);
std::string utf8Prefix(const std::string& text, std::size_t characters);
// Drops broken UTF-8 and control characters (and line breaks unless multiLine).
std::string utf8Sanitize(const std::string& text, bool multiLine);
// Removes the last character.
void utf8PopBack(std::string& text);

// Replaces every broken byte with U+FFFD, so text from outside can be drawn as it came.
std::string utf8Repair(const std::string& text);

}  // namespace engine
