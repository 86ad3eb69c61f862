#pragma once

#include <array>
#include <optional>
#include <string>

#include "rules/Terms.h"

// The keyboard as fingers on the play field: each lane has a key whose press is a touch that
// begins at the lane's point on the judgement line and whose release ends it, and four keys that
// move every touch of a lane key held down 20 units up, down, left or right, so that it flicks or
// ends a hold in a flick as a finger would. The touches go through the engine's touch input like
// any finger's, with ids of their own, and only while a play screen is shown.
//
// The map is the preferences entry "keyMap": the lanes' keys from left to right, then optionally
// the keys of the up, down, left and right moves, by the names SDL gives them, separated by
// commas ("D,F,Space,J,K,Up,Down,Left,Right" by default). The comma keys, which SDL names ","
// and "Keypad ,", are written "Comma" and "Keypad Comma" there: no key of SDL's has either name,
// so every map that was stored before reads as it did. A map that gives one key two jobs is
// refused, with a message, and the default is used. The key settings panel writes the entry in
// the same form (format), always with the four moves' keys.
class KeyLanes {
  public:
    static constexpr const char* kPreferenceKey = "keyMap";
    static constexpr const char* kDefaultMap = "D,F,Space,J,K,Up,Down,Left,Right";
    // The lanes' touch ids (lanes::kFirstKeyTouchId on): the SDL backend gives the mouse 0 and
    // fingers 1 to 10, and the automation presses buttons with 0.
    static constexpr int kFirstTouchId = lanes::kFirstKeyTouchId;

    static constexpr size_t kMoves = 4;  // up, down, left, right

    struct Map {
        std::array<std::string, terms::kLanes> lanes;
        std::array<std::string, kMoves> moves;
    };
    // The map of a preferences text; none, with the reason, when it is refused.
    static std::optional<Map> parse(const std::string& text, std::string* why = nullptr);
    static Map defaults();
    // The map of the preferences entry, or the default when the entry is refused (and then why, in
    // `refusal`, when it is given).
    static Map inForce(std::string* refusal = nullptr);
    // The text of a map for the preferences entry, which parse reads back to the same map: the nine
    // names in order, the comma keys spelt out.
    static std::string format(const Map& map);
    // Writes a map to the preferences entry and installs it, so that the next play uses it. False,
    // with the reason, when its text would not read back as the same map (nothing changes then) or
    // the preferences file could not be written (the map is in use for this run all the same, and
    // the next flush of the preferences that succeeds writes it).
    static bool keep(const Map& map, std::string* why = nullptr);

    // Reads the preferences entry and sets the engine's key touches up with it; a refused entry
    // is said once on stderr and the default map is used.
    static void install();
    // Sets the engine's key touches up with a map.
    static void install(const Map& map);
};
