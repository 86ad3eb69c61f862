/*
 * Turns the key map text of the preferences into key touches for the engine, and a map back into
 * text. Startup goes through install(), which asks inForce for the stored map or the default and
 * hands it to install(map). A changed map goes through keep, which formats it, parses the text
 * again as a check, stores it, installs it and then flushes the preferences. Both directions share
 * the kSpeltKeys table, so format and parse have to agree on it.
 */
#include "play/KeyLanes.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/UserDefault.h"
#include "play/GameScene.h"
#include "play/auto/AutoPlayer.h"
#include "shared/GameTerms.h"

namespace {

// Text of nothing but blanks gives an empty string, which parse then refuses as a key without a
// name.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The keys whose names hold the separator, and how a map spells them.
struct SpeltKey {
    std::string_view key;
    std::string_view spelt;
};
// Left as it is, "Keypad ," would be split at its comma into "Keypad" and an empty name.
constexpr SpeltKey kSpeltKeys[] = {{",", "Comma"}, {"Keypad ,", "Keypad Comma"}};

// The key a name of the map stands for.
std::string keyNamed(const std::string& name) {
    for (const SpeltKey& k : kSpeltKeys) {
        if (engine::sameKeyName(name, k.spelt)) {
            return std::string(k.key);
        }
    }
    return name;
}

// How the map names a key.
std::string spelt(const std::string& key) {
    for (const SpeltKey& k : kSpeltKeys) {
        if (engine::sameKeyName(key, k.key)) {
            return std::string(k.spelt);
        }
    }
    return key;
}

// Compares by engine::sameKeyName rather than by string equality, so two spellings that the engine
// takes for one key count as the same.
bool sameMap(const KeyLanes::Map& a, const KeyLanes::Map& b) {
    const auto same = [](const auto& x, const auto& y) {
        return std::equal(
            x.begin(), x.end(), y.begin(), y.end(),
            [](const std::string& p, const std::string& q) { return engine::sameKeyName(p, q); });
    };
    return same(a.lanes, b.lanes) && same(a.moves, b.moves);
}

// Key touches are for the play field: on any other screen a lane key would press whatever lies
// under the lane's point.
bool aPlayIsShown() {
    engine::Scene* scene = engine::Director::instance().getContentScene();
    if (scene == nullptr) {
        return false;
    }
    // Looks at the direct children of the content scene, so a play screen nested deeper would not
    // be found.
    for (engine::Node* child : scene->getChildren()) {
        if (dynamic_cast<GameScene*>(child) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

KeyLanes::Map KeyLanes::defaults() {
    // The result is dereferenced unchecked, so kDefaultMap must remain a text that parse accepts.
    return *parse(kDefaultMap);
}

std::optional<KeyLanes::Map> KeyLanes::parse(const std::string& text, std::string* why) {
    const auto refuse = [why](std::string reason) -> std::optional<Map> {
        if (why != nullptr) {
            *why = std::move(reason);
        }
        return std::nullopt;
    };
    std::vector<std::string> names;
    size_t start = 0;
    // Yields one name more than there are commas: "D,F," gives "D", "F" and an empty name, and an
    // empty text gives a single empty name.
    while (true) {
        const size_t comma = text.find(',', start);
        names.push_back(keyNamed(
            trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start))));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (names.size() != 5 && names.size() != 9) {
        return refuse("it names " + std::to_string(names.size()) +
                      " keys; it needs the 5 lanes' keys, then optionally the 4 moves' keys");
    }
    // The arrow keys are filled in before the duplicate check, so a five-key map that puts a lane
    // on "Up" is refused too.
    if (names.size() == 5) {
        names.insert(names.end(), {"Up", "Down", "Left", "Right"});
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) {
            return refuse("key " + std::to_string(i + 1) + " has no name");
        }
        // Comparing with the earlier names alone still covers each pair once.
        for (size_t j = 0; j < i; ++j) {
            if (engine::sameKeyName(names[i], names[j])) {
                return refuse("the key " + names[i] + " is given two jobs");
            }
        }
    }
    Map map;
    std::copy(names.begin(), names.begin() + 5, map.lanes.begin());
    std::copy(names.begin() + 5, names.end(), map.moves.begin());
    return map;
}

std::string KeyLanes::format(const Map& map) {
    std::string text;
    const auto add = [&text](const std::string& key) {
        if (!text.empty()) {
            text += ',';
        }
        text += spelt(key);
    };
    std::for_each(map.lanes.begin(), map.lanes.end(), add);
    std::for_each(map.moves.begin(), map.moves.end(), add);
    return text;
}

KeyLanes::Map KeyLanes::inForce(std::string* refusal) {
    const std::string text = engine::UserDefault::instance().getStringForKey(kPreferenceKey, kDefaultMap);
    std::string why;
    if (std::optional<Map> map = parse(text, &why)) {
        return *map;
    }
    if (refusal != nullptr) {
        *refusal = "the key map \"" + text + "\" is refused (" + why + "); the keys are " + kDefaultMap;
    }
    return defaults();
}

bool KeyLanes::keep(const Map& map, std::string* why) {
    const std::string text = format(map);
    std::optional<Map> readBack = parse(text, why);
    // A name with a comma outside the table, such as "A,B", splits in two and parse refuses the
    // ten names; this comparison catches a text that parses but to different keys. Nothing has
    // been stored at this point.
    if (readBack && !sameMap(*readBack, map)) {
        readBack.reset();
        if (why != nullptr) {
            *why = "its text \"" + text + "\" reads as another map";
        }
    }
    if (!readBack) {
        return false;
    }
    engine::UserDefault& settings = engine::UserDefault::instance();
    settings.setStringForKey(kPreferenceKey, text);
    install(map);
    if (!settings.flush()) {
        if (why != nullptr) {
            *why = "the preferences file " + settings.filePath() + " could not be written";
        }
        return false;
    }
    return true;
}

void KeyLanes::install() {
    std::string refusal;
    const Map map = inForce(&refusal);
    if (!refusal.empty()) {
        std::fprintf(stderr, "velnari: %s\n", refusal.c_str());
    }
    install(map);
}

void KeyLanes::install(const Map& map) {
    std::vector<engine::KeyTouches::TouchKey> touchKeys;
    for (int lane = 1; lane <= terms::kLanes; ++lane) {
        // Lanes count from 1 and the array from 0: lane 3 takes lanes[2], "Space" in the default
        // map, and touch id kFirstTouchId + 2.
        touchKeys.push_back({map.lanes[static_cast<size_t>(lane - 1)], kFirstTouchId + lane - 1,
                             AutoPlayer::lanePoint(lane)});
    }
    std::vector<engine::KeyTouches::MoveKey> moveKeys;
    // The flick kinds must be consecutive and in the order of Map::moves, since the distance from
    // kFlickUp is the index.
    for (int kind = terms::kFlickUp; kind <= terms::kFlickRight; ++kind) {
        moveKeys.push_back(
            {map.moves[static_cast<size_t>(kind - terms::kFlickUp)], AutoPlayer::flickMove(kind)});
    }
    engine::Director& director = engine::Director::instance();
    director.getKeyTouches().setKeys(std::move(touchKeys), std::move(moveKeys), director.keyTouchDispatch());
    director.getKeyTouches().setEnabledWhen(aPlayIsShown);
}
