/*
 * Converts between bytes and padded base64 through libsodium, giving each buffer its largest size
 * first and trimming it after.
 */
#include "replay/ReplayBase64.h"

#include <sodium.h>

std::string ReplayBase64::encode(std::string_view bytes) {
    constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
    std::string text(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), kVariant);
    // The length counts the terminating zero that sodium writes.
    text.resize(text.size() - 1);
    return text;
}

std::optional<std::string> ReplayBase64::decode(std::string_view text) {
    // Four characters carry three bytes; 8 characters get room for 9 bytes and fill at most 6.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    // With no end pointer passed, sodium fails on trailing characters instead of stopping there.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}
