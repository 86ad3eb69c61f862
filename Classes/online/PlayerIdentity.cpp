/*
 * Moves the player's identity between the hand-over state and two stores, the preferences and the
 * credential store, which share the same key names. Loading fills the state from the preferences,
 * prefers the credential store's pass, then either rebuilds a missing player from the credential
 * store or adds the copies missing beside the pass. Saving writes the credential store first,
 * because its outcome decides whether the pass must also stay in the preferences.
 */
#include "online/PlayerIdentity.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/CredentialStore.h"
#include "engine/UserDefault.h"
#include "shared/BridgeData.h"

namespace {

// Whole numbers up to here are exact in a double.
constexpr uint64_t kExactInDouble = uint64_t{1} << 53;

// Signs, spaces, points and empty text all fail. This matters because strtoull would accept "-1"
// and wrap it to a huge number.
bool allDigits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

uint64_t PlayerIdentity::readPlayerNumber(const engine::UserDefault& settings) {
    if (!settings.hasKey(kPlayerIdKey)) {
        return 0;
    }
    // The text form, and whole numbers the store shows as digits.
    const std::string text = settings.getStringForKey(kPlayerIdKey);
    if (allDigits(text)) {
        // strtoull sets errno only on failure, so a stale ERANGE from an earlier call would make a
        // good number read as 0.
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
        return errno == ERANGE ? 0 : static_cast<uint64_t>(value);
    }
    const double value = settings.getDoubleForKey(kPlayerIdKey);
    constexpr double kBeyond = 18446744073709551616.0;  // 2^64
    // The range is checked before the cast because converting a NaN or an out-of-range double to
    // an integer is undefined. A fraction is refused, not rounded: 12.5 differs from its
    // truncation 12 and reads as 0.
    if (!std::isfinite(value) || value < 1 || value >= kBeyond || value != std::trunc(value)) {
        return 0;
    }
    return static_cast<uint64_t>(value);
}

void PlayerIdentity::writePlayerNumber(engine::UserDefault& settings, uint64_t playerNumber) {
    // Above 2^53 a double skips whole numbers: 9007199254740993 would be stored as
    // 9007199254740992, another player's number. As text it comes back through the digit branch of
    // readPlayerNumber.
    if (playerNumber <= kExactInDouble) {
        settings.setDoubleForKey(kPlayerIdKey, static_cast<double>(playerNumber));
    } else {
        settings.setStringForKey(kPlayerIdKey, std::to_string(playerNumber));
    }
}

bool PlayerIdentity::keepBesidePass(uint64_t playerNumber, const std::string& name, const std::string& entry,
                                    engine::CredentialStore& credentials) {
    // Each set stands left of its &&, so all three writes are tried even after one fails, and the
    // result is true only when all succeed.
    bool kept = credentials.set(kPlayerIdKey, std::to_string(playerNumber));
    kept = credentials.set(kEntryKey, entry) && kept;
    return credentials.set(kNameKey, name) && kept;
}

void PlayerIdentity::restoreFromCredentials(BridgeData& bridge, engine::UserDefault& settings,
                                            const engine::CredentialStore& credentials) {
    const std::optional<std::string> number = credentials.get(kPlayerIdKey);
    const std::optional<std::string> entry = credentials.get(kEntryKey);
    // All or nothing: without number, entry and pass together the state keeps number 0, not
    // registered. The pass is read from the bridge, so load must have set it before calling this.
    if (!number || !allDigits(*number) || !entry || entry->empty() || bridge.getPass().empty()) {
        return;
    }
    errno = 0;
    const unsigned long long value = std::strtoull(number->c_str(), nullptr, 10);
    if (errno == ERANGE || value == 0) {
        return;
    }
    // A missing name does not stop the restore: the preferences' name comes first, then the
    // credential store's, then the default.
    std::string name = settings.getStringForKey(kNameKey, "");
    if (name.empty()) {
        name = credentials.get(kNameKey).value_or("");
    }
    if (name.empty()) {
        name = kDefaultName;
    }
    bridge.setPlayerNumber(value);
    bridge.setEntry(*entry);
    bridge.setUserName(name);
    writePlayerNumber(settings, value);
    settings.setStringForKey(kEntryKey, *entry);
    settings.setStringForKey(kNameKey, name);
    const bool written = settings.flush();
    std::fprintf(
        stderr,
        "velnari: the preferences %s hold no player%s%s; player %llu is restored from the credential "
        "store%s\n",
        settings.filePath().c_str(), settings.loadError().empty() ? "" : " (",
        settings.loadError().empty() ? "" : (settings.loadError() + ")").c_str(), value,
        written ? "" : " (the preferences cannot be written: restored again at the next start)");
}

void PlayerIdentity::load(BridgeData& bridge, engine::UserDefault& settings,
                          engine::CredentialStore& credentials) {
    bridge.setPlayerNumber(readPlayerNumber(settings));
    bridge.setUserName(settings.getStringForKey(kNameKey, ""));
    bridge.setEntry(settings.getStringForKey(kEntryKey, ""));
    // A pass in the credential store wins over a plain copy in the preferences, even when the two
    // differ.
    if (const std::optional<std::string> pass = credentials.get(kPassKey)) {
        bridge.setPass(*pass);
    } else {
        bridge.setPass(settings.getStringForKey(kPassKey, ""));
    }
    if (settings.hasKey(kPassKey)) {
        // The plain copy goes only once the protected one is written.
        const std::string plain = settings.getStringForKey(kPassKey);
        // The || keeps an existing protected pass from being overwritten by the plain copy; set
        // runs only when there is none.
        const bool kept = credentials.get(kPassKey).has_value() || credentials.set(kPassKey, plain);
        if (kept) {
            settings.removeKey(kPassKey);
            settings.flush();
        }
    }
    // 0 covers both an absent number and one that readPlayerNumber refused, so an unreadable entry
    // is also replaced from the credential store.
    if (bridge.getPlayerNumber() == 0) {
        restoreFromCredentials(bridge, settings, credentials);
        return;
    }
    if (bridge.getPass().empty()) {
        std::fprintf(stderr,
                     "velnari: player %llu has no pass on this device%s%s%s; the server cannot log it in\n",
                     static_cast<unsigned long long>(bridge.getPlayerNumber()),
                     credentials.loadError().empty() ? "" : " (", credentials.loadError().c_str(),
                     credentials.loadError().empty() ? "" : ")");
        return;
    }
    // An identity stored by an older version has the pass alone in the credential store.
    if (credentials.get(kPassKey) && !credentials.get(kPlayerIdKey) && !bridge.getEntry().empty()) {
        keepBesidePass(bridge.getPlayerNumber(), bridge.getUserName(), bridge.getEntry(), credentials);
    }
}

bool PlayerIdentity::save(uint64_t playerNumber, const std::string& name, const std::string& pass,
                          const std::string& entry, engine::UserDefault& settings,
                          engine::CredentialStore& credentials) {
    // When the pass cannot be written, the && skips the other three values, so this call puts no
    // number there without its pass.
    const bool passKept =
        credentials.set(kPassKey, pass) && keepBesidePass(playerNumber, name, entry, credentials);
    writePlayerNumber(settings, playerNumber);
    settings.setStringForKey(kNameKey, name);
    settings.setStringForKey(kEntryKey, entry);
    if (passKept) {
        // Clears the plain copy that an earlier save may have left when the credential store
        // failed.
        settings.removeKey(kPassKey);
    } else {
        // A registered player without a pass on disk could never log in again: until the
        // credential store takes it, the pass stays in the preferences, closed to others.
        settings.keepOwnerOnly();
        settings.setStringForKey(kPassKey, pass);
        std::fprintf(stderr,
                     "velnari: the pass of player %llu cannot be written to the credential store %s; it is "
                     "kept in the preferences %s (owner-only) until it can be\n",
                     static_cast<unsigned long long>(playerNumber), credentials.filePath().c_str(),
                     settings.filePath().c_str());
    }
    // flush stands first so that the preferences are written even when the pass was not kept.
    // False can therefore still mean that the pass is stored, in the preferences.
    return settings.flush() && passKept;
}
