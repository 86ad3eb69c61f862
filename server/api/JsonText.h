#pragma once

#include <string>
#include <string_view>

namespace server {

// Appends text as a JSON string. Text is valid UTF-8 by the time it reaches a reply (names are
// checked when they are stored), so only quotes, backslashes and control characters need escapes.
void appendJsonString(std::string& out, std::string_view text);

// {"error":"MESSAGE"}: the short reply of every refused request.
std::string jsonError(std::string_view message);

}  // namespace server
