#pragma once

#include <cstdint>
#include <string>

class BridgeData;
namespace engine {
class CredentialStore;
class UserDefault;
}  // namespace engine

// Where the player's identity stays between runs: the number, the name and the entry time in the
// preferences store; the pass in the credential store (owner-only), together with the number,
// the name and the entry time it logs in with, so that either file restores the other.
class PlayerIdentity {
  public:
    PlayerIdentity() = delete;

    static constexpr const char* kPlayerIdKey = "playerID";
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kPassKey = "pass";
    static constexpr const char* kEntryKey = "entry";
    // The name a restored identity takes when neither file holds one.
    static constexpr const char* kDefaultName = "user";

    // Fills the hand-over state's number, name, pass and entry (empty texts and 0 when not
    // stored). A pass left in the preferences (by an older version, or because the credential
    // store could not be written) is read, then moved into the credential store and removed from
    // the preferences once it is on disk there. Preferences that lost the player (a torn file)
    // while the credential store holds it are restored from it; a credential store that lost the
    // pass of a registered player is said. Each of these is said on stderr.
    static void load(BridgeData& bridge, engine::UserDefault& settings, engine::CredentialStore& credentials);
    // What the registration stores once the server has given the number; flushed at once. The
    // pass goes to the credential store first; when it cannot be written there it is kept in the
    // preferences (made owner-only) rather than lost, and that is said. False when a store could
    // not be written.
    static bool save(uint64_t playerNumber, const std::string& name, const std::string& pass,
                     const std::string& entry, engine::UserDefault& settings,
                     engine::CredentialStore& credentials);

    // The number is written exactly: as a double while that is exact (to 2^53), as decimal text
    // beyond. Reading takes those and the single-precision values older versions wrote; anything
    // that is not a whole number from 1 up reads as 0 (not registered).
    static uint64_t readPlayerNumber(const engine::UserDefault& settings);
    static void writePlayerNumber(engine::UserDefault& settings, uint64_t playerNumber);

  private:
    // The number, the name and the entry beside the pass; false when they could not be written.
    static bool keepBesidePass(uint64_t playerNumber, const std::string& name, const std::string& entry,
                               engine::CredentialStore& credentials);
    static void restoreFromCredentials(BridgeData& bridge, engine::UserDefault& settings,
                                       const engine::CredentialStore& credentials);
};
