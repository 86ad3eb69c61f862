#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Touch.h"

namespace engine {

// Keys go by the names the host gives them ("D", "Space", "Left", "Escape", "Return", "AC Back"
// for the SDL backend); two names are the same key whatever their case.
bool sameKeyName(std::string_view a, std::string_view b);
// The keys that mean "back" (Escape, the Back button of a phone, a game pad's Back and B) and
// "go" (Return, the keypad's Enter, a game pad's A and Start) on any screen.
bool isBackKey(std::string_view name);
bool isConfirmKey(std::string_view name);

// A game pad's buttons come to the engine as keys with these names (the others as "Pad X",
// "Pad Up" and so on, see the backend).
inline constexpr std::string_view kPadBack = "Pad Back";
inline constexpr std::string_view kPadB = "Pad B";
inline constexpr std::string_view kPadA = "Pad A";
inline constexpr std::string_view kPadStart = "Pad Start";

// Offered the presses and releases of keys that no text box and no key touch took, placed like
// touch listeners: what is drawn on top is offered a key first.
class EventListenerKeyboard : public EventListener {
  public:
    static EventListenerKeyboard* create();

    // True: the key was used, and no listener after this one is offered it.
    std::function<bool(const std::string& name)> onKeyPressed;
    std::function<bool(const std::string& name)> onKeyReleased;
};

// Keys that act as fingers. A touch key's press is a touch that begins at its point, its release
// the touch's end; a move key pressed while touch keys are down moves all their touches by its
// offset. Each touch key has a touch id of its own, which the host gives no finger. Only presses
// count: the host's key repeat is dropped before it gets here, and a second press of a key that
// is down is ignored.
class KeyTouches {
  public:
    struct TouchKey {
        std::string name;
        int touchId = 0;
        Vec2 point;
    };
    struct MoveKey {
        std::string name;
        Vec2 offset;
    };
    // How the touches are sent on: the director's touch input.
    using Dispatch = std::function<void(TouchPhase, const std::vector<TouchInput>&)>;

    // Replaces the keys; the touches of keys still down end where they are.
    void setKeys(std::vector<TouchKey> touchKeys, std::vector<MoveKey> moveKeys, const Dispatch& dispatch);
    // The keys make touches only while this says yes (always, when it is empty); otherwise they
    // are keys like any other.
    void setEnabledWhen(std::function<bool()> enabled);

    // True when the key was used as a finger (or was the release of one). The touches it makes
    // happened when the key went down or up.
    bool handle(const std::string& name, bool pressed, const Dispatch& dispatch, InputTime time = {});
    // Forgets the keys that are down without ending their touches (the touches themselves were
    // cancelled or forgotten by the dispatcher).
    void forgetHeld() {
        held_.clear();
        movesDown_.clear();
    }
    size_t heldCount() const { return held_.size(); }

  private:
    struct Held {
        size_t key;  // index into touchKeys_
        Vec2 at;
    };
    bool enabled() const { return !enabled_ || enabled_(); }

    std::vector<TouchKey> touchKeys_;
    std::vector<MoveKey> moveKeys_;
    std::vector<Held> held_;
    std::vector<size_t> movesDown_;  // indices into moveKeys_
    std::function<bool()> enabled_;
};

}  // namespace engine
