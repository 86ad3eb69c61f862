#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

// Passes and session codes are kept only as a keyed hash (BLAKE2b through libsodium), so a copy
// of the database alone gives nothing to log in with. The key lives in a file of its own in the
// data folder, mode 0600, made on first start; every server sharing a database needs the same key.
class SecretHasher {
  public:
    static constexpr size_t kKeyBytes = 32;
    static constexpr const char* kKeyFile = "server.key";

    // Reads DIR/server.key, making it when it is missing; nothing, with the reason in error,
    // when the key cannot be had or the file is open to other users.
    static std::optional<SecretHasher> open(const std::string& dataDir, std::string& error);

    // 64 lower-case hex digits.
    std::string hash(std::string_view secret) const;

    // Equal texts, in a time that does not depend on where they differ.
    static bool sameText(std::string_view a, std::string_view b);

  private:
    unsigned char key_[kKeyBytes] = {};
};

}  // namespace server
