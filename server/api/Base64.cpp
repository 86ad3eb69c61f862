/*
 * Decodes standard padded Base64 strictly, giving nullopt for malformed text.
 */
#include "api/Base64.h"

#include <sodium.h>

namespace server {

std::optional<std::string> decodeBase64(std::string_view text) {
    // Leaves room for a partial last group: 4 characters reserve 6 bytes, trimmed afterwards.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace server
