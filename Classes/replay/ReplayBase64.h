#pragma once

#include <optional>
#include <string>
#include <string_view>

// A replay file's bytes as text, the way a result submission carries them and the game server
// keeps them: standard base64 with its padding.
class ReplayBase64 {
  public:
    ReplayBase64() = delete;
    static std::string encode(std::string_view bytes);
    // Nothing for text that is not such base64.
    static std::optional<std::string> decode(std::string_view text);
};
