#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

// The bytes of standard base64 text (with its padding), as replays travel in a submission and
// rest in the database; nothing for anything else.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace server
