#pragma once

#include <string>

namespace audio {

// Readers of outside input report the first fault they meet and give up on that input.
inline bool fail(std::string* error, const std::string& message) {
    if (error) {
        *error = message;
    }
    return false;
}

}  // namespace audio
