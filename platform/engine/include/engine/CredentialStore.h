#pragma once

#include <optional>
#include <string>

#include "engine/UserDefault.h"

namespace engine {

// Secrets (the player's pass) kept apart from the preferences: in their own file in the writable
// directory that only the user can read (permissions 0600, tightened if found looser), written
// through at once and replaced atomically. Values are never logged.
class CredentialStore {
  public:
    // The store of the writable directory ("credentials.plist"), opened on first use.
    static CredentialStore& instance();

    explicit CredentialStore(std::string filePath);

    std::optional<std::string> get(const std::string& key) const;
    // False when the secret could not be written (it stays in memory for this run).
    bool set(const std::string& key, const std::string& value);
    bool remove(const std::string& key);

    const std::string& filePath() const { return store_.filePath(); }
    // Why the file read as empty when it was opened; "" when it was read or did not exist.
    const std::string& loadError() const { return store_.loadError(); }

  private:
    UserDefault store_;
};

}  // namespace engine
