#pragma once

#include <cstdint>
#include <string>

class BridgeData;
namespace engine {
class CredentialStore;
class UserDefault;
}  // namespace engine

// Where the player's identity stays between runs: the number, the name and the entry time in the
// preferences store, the pass in the credential store (owner-only), never in the preferences.
class PlayerIdentity {
  public:
    PlayerIdentity() = delete;

    static constexpr const char* kPlayerIdKey = "playerID";
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kPassKey = "pass";
    static constexpr const char* kEntryKey = "entry";

    // Fills the hand-over state's number, name, pass and entry (empty texts and 0 when not
    // stored). A pass left in the preferences by an older version is read, then moved into the
    // credential store and removed from the preferences.
    static void load(BridgeData& bridge, engine::UserDefault& settings, engine::CredentialStore& credentials);
    // What the registration stores once the server has given the number; flushed at once.
    // False when a store could not be written.
    static bool save(uint64_t playerNumber, const std::string& name, const std::string& pass,
                     const std::string& entry, engine::UserDefault& settings,
                     engine::CredentialStore& credentials);

    // The number is written exactly: as a double while that is exact (to 2^53), as decimal text
    // beyond. Reading takes those and the single-precision values older versions wrote; anything
    // that is not a whole number from 1 up reads as 0 (not registered).
    static uint64_t readPlayerNumber(const engine::UserDefault& settings);
    static void writePlayerNumber(engine::UserDefault& settings, uint64_t playerNumber);
};
