/*
 * Carries the player's identity between the bridge and two stores: the pass goes to the credential
 * store, the number, name and entry to the preferences. Loading also moves a pass found in the
 * preferences across, and saving removes any such copy. The number has two stored forms, a double
 * or decimal text, so its reader and writer have to be changed together.
 */
#include "online/PlayerIdentity.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "engine/CredentialStore.h"
#include "engine/UserDefault.h"
#include "shared/BridgeData.h"

namespace {

// Whole numbers up to here are exact in a double.
constexpr uint64_t kExactInDouble = uint64_t{1} << 53;

// Signs, points and exponents fail: "42" passes, while "-42", "4.2e1" and an empty text do not.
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
    // Digits are tried first, since a number above 2^53 could lose its last digits on the way
    // through a double.
    if (allDigits(text)) {
        // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
        // turn a good number into 0.
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
        return errno == ERANGE ? 0 : static_cast<uint64_t>(value);
    }
    const double value = settings.getDoubleForKey(kPlayerIdKey);
    constexpr double kBeyond = 18446744073709551616.0;  // 2^64
    // These checks come before the cast, because converting a double outside the target's range is
    // undefined. 7 passes, 7.5 and 0.5 do not, and 2^64 itself is already one too large.
    if (!std::isfinite(value) || value < 1 || value >= kBeyond || value != std::trunc(value)) {
        return 0;
    }
    return static_cast<uint64_t>(value);
}

void PlayerIdentity::writePlayerNumber(engine::UserDefault& settings, uint64_t playerNumber) {
    // 9007199254740992 is still stored as a double; 9007199254740993 would round down to it, so
    // that one is stored as text.
    if (playerNumber <= kExactInDouble) {
        settings.setDoubleForKey(kPlayerIdKey, static_cast<double>(playerNumber));
    } else {
        settings.setStringForKey(kPlayerIdKey, std::to_string(playerNumber));
    }
}

void PlayerIdentity::load(BridgeData& bridge, engine::UserDefault& settings,
                          engine::CredentialStore& credentials) {
    bridge.setPlayerNumber(readPlayerNumber(settings));
    bridge.setUserName(settings.getStringForKey(kNameKey, ""));
    bridge.setEntry(settings.getStringForKey(kEntryKey, ""));
    // When both stores hold a pass, the one in the credential store wins.
    if (const std::optional<std::string> pass = credentials.get(kPassKey)) {
        bridge.setPass(*pass);
    } else {
        bridge.setPass(settings.getStringForKey(kPassKey, ""));
    }
    if (settings.hasKey(kPassKey)) {
        // The plain copy goes only once the protected one is written.
        const std::string plain = settings.getStringForKey(kPassKey);
        // A pass already in the credential store is not overwritten by the plain one. If neither
        // side of the test holds, the plain copy stays and the next load tries again.
        const bool kept = credentials.get(kPassKey).has_value() || credentials.set(kPassKey, plain);
        if (kept) {
            settings.removeKey(kPassKey);
            settings.flush();
        }
    }
}

bool PlayerIdentity::save(uint64_t playerNumber, const std::string& name, const std::string& pass,
                          const std::string& entry, engine::UserDefault& settings,
                          engine::CredentialStore& credentials) {
    // The result is only remembered here, so the preferences are written even when the credential
    // store refuses.
    const bool passKept = credentials.set(kPassKey, pass);
    writePlayerNumber(settings, playerNumber);
    settings.setStringForKey(kNameKey, name);
    settings.setStringForKey(kEntryKey, entry);
    settings.removeKey(kPassKey);
    // flush() stands first so that it runs whatever passKept says; the other order would skip it
    // after a failed pass.
    return settings.flush() && passKept;
}
