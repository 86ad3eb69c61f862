/*
 * Compares key names without regard to ASCII case and lets keys act as touches. handle() takes one
 * key event: a touch key begins a touch on press and ends it on release, while a move key shifts
 * the touches held at that moment. held_ and movesDown_ store indices into the two key tables, so
 * they are valid only until setKeys() replaces those tables.
 */
#include "engine/Keyboard.h"

#include <algorithm>

namespace engine {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The sizes are compared first, because std::equal reads as many characters from b as a has.
bool sameKeyName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool isBackKey(std::string_view name) {
    return sameKeyName(name, "Escape") || sameKeyName(name, "AC Back") || sameKeyName(name, kPadBack) ||
           sameKeyName(name, kPadB);
}

bool isConfirmKey(std::string_view name) {
    return sameKeyName(name, "Return") || sameKeyName(name, "Keypad Enter") || sameKeyName(name, kPadA) ||
           sameKeyName(name, kPadStart);
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* l = new EventListenerKeyboard();
    l->autorelease();
    return l;
}

void KeyTouches::setKeys(std::vector<TouchKey> touchKeys, std::vector<MoveKey> moveKeys,
                         const Dispatch& dispatch) {
    // Held touches end while the old table is in place, since each finds its touchId there by
    // index.
    for (const Held& h : held_) {
        dispatch(TouchPhase::Ended, {{touchKeys_[h.key].touchId, h.at}});
    }
    held_.clear();
    movesDown_.clear();
    touchKeys_ = std::move(touchKeys);
    moveKeys_ = std::move(moveKeys);
}

void KeyTouches::setEnabledWhen(std::function<bool()> enabled) {
    enabled_ = std::move(enabled);
}

// Returns whether the key was used. A touch key is looked up first, so a name in both tables never
// acts as a move key.
bool KeyTouches::handle(const std::string& name, bool pressed, const Dispatch& dispatch, InputTime time) {
    const auto touchKey = std::find_if(touchKeys_.begin(), touchKeys_.end(),
                                       [&name](const TouchKey& k) { return sameKeyName(k.name, name); });
    if (touchKey != touchKeys_.end()) {
        const auto index = static_cast<size_t>(touchKey - touchKeys_.begin());
        const auto held =
            std::find_if(held_.begin(), held_.end(), [index](const Held& h) { return h.key == index; });
        if (!pressed) {
            // A key pressed while the keys were off makes no touch, and its release ends none.
            if (held == held_.end()) {
                return enabled();
            }
            // Copied because erase() invalidates the iterator; held_ is already up to date when
            // dispatch runs.
            const Held ending = *held;
            held_.erase(held);
            dispatch(TouchPhase::Ended, {{touchKey->touchId, ending.at, time}});
            return true;
        }
        if (held != held_.end()) {
            return true;  // still down: its touch goes on
        }
        // Tested after the release branch, so a touch begun earlier still ends once the keys are
        // off.
        if (!enabled()) {
            return false;
        }
        held_.push_back({index, touchKey->point});
        dispatch(TouchPhase::Began, {{touchKey->touchId, touchKey->point, time}});
        return true;
    }
    const auto moveKey = std::find_if(moveKeys_.begin(), moveKeys_.end(),
                                      [&name](const MoveKey& k) { return sameKeyName(k.name, name); });
    if (moveKey == moveKeys_.end() || !enabled()) {
        return false;
    }
    const auto index = static_cast<size_t>(moveKey - moveKeys_.begin());
    const auto down = std::find(movesDown_.begin(), movesDown_.end(), index);
    if (!pressed) {
        if (down != movesDown_.end()) {
            movesDown_.erase(down);
        }
        return true;
    }
    if (down != movesDown_.end()) {
        return true;  // one press, one move
    }
    movesDown_.push_back(index);
    if (!held_.empty()) {
        std::vector<TouchInput> moved;
        for (Held& h : held_) {
            // Offsets add up: from (100, 200), two presses with offset (0, 50) lead to (100, 300),
            // and releasing the move key takes nothing back.
            h.at = h.at + moveKey->offset;
            moved.push_back({touchKeys_[h.key].touchId, h.at, time});
        }
        dispatch(TouchPhase::Moved, moved);
    }
    return true;
}

}  // namespace engine
