/*
 * Hashes a chart's bytes with libsodium and spells a digest as lowercase hex.
 */
#include "replay/ChartDigest.h"

#include <sodium.h>

ChartDigest::Bytes ChartDigest::of(std::string_view chartBytes) {
    // libsodium writes this many bytes through the bare pointer below, so the array has to match.
    static_assert(sizeof(Bytes) == crypto_hash_sha256_BYTES);
    Bytes digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(chartBytes.data()),
                       chartBytes.size());
    return digest;
}

std::string ChartDigest::hex(const Bytes& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const uint8_t byte : digest) {
        // High half first, so 0xa7 gives "a7".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}
