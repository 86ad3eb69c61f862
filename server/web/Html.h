#pragma once

#include <string>
#include <string_view>

namespace server {

// Appends text with every character that HTML gives a meaning to (& < > " ') replaced by its
// entity, so a player's name is shown as text, never read as markup.
void appendEscaped(std::string& out, std::string_view text);

}  // namespace server
