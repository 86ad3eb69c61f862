#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "engine/Geometry.h"
#include "engine/Touch.h"
#include "sdl/GamePads.h"

namespace engine {
class Director;
}

namespace sdl {

class Window;

// Small touch ids for the fingers on a touch screen: the lowest free id from 1 up (0 is the
// mouse), given back when the finger lifts. Fingers beyond the limit are ignored.
class FingerIds {
  public:
    static constexpr int kMaxFingers = 10;
    // -1 when every id is taken.
    int press(int64_t finger);
    // The finger's id, or -1 when it is not down.
    int find(int64_t finger) const;
    // The finger's id (or -1), which becomes free again.
    int lift(int64_t finger);
    size_t size() const { return ids_.size(); }
    const std::map<int64_t, int>& pressed() const { return ids_; }
    void clear() { ids_.clear(); }

  private:
    std::map<int64_t, int> ids_;
};

// Turns SDL's events into the engine's: the mouse as touch 0 and the fingers of a touch screen
// with small ids, in design units; typed text to the text box being edited; every key press and
// release, by SDL's name for the key, to the engine, which gives it to the text box, the key
// touches or the screen, and a game pad's buttons the same way, by the names of GamePads;
// minimising and restoring the window, or the system sending the app to the background, to the
// host's handlers (touches still down are cancelled first). F11 or Alt+Enter toggles full screen.
// Touches and keys carry the moment SDL saw them, on the input clock (inputClockMs).
class EventPump {
  public:
    struct Handlers {
        std::function<void()> quit;
        std::function<void()> enterBackground;
        std::function<void()> enterForeground;
    };

    EventPump(Window& window, engine::Director& director);
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    // Handles every event waiting. Returns false once the user asked to quit.
    bool poll();
    // Takes in what the system has sent without handling it: SDL times an event when it takes it
    // in, so a host that waits for its next frame calls this meanwhile to have its events timed
    // when they came rather than when the frame began.
    static void gather();
    // SDL's clock, in milliseconds, on which the events are timed.
    static uint64_t inputClockMs();
    bool quitRequested() const { return quit_; }
    const GamePads& pads() const { return pads_; }

    // A point in the window's coordinates (those of mouse and touch events) in design units.
    engine::Vec2 windowToDesign(engine::Vec2 windowPoint) const;

  private:
    void handle(const void* event);
    void touch(int phase, int id, engine::Vec2 windowPoint, engine::InputTime time);
    void setBackground(bool background);
    void cancelTouches();

    Window& window_;
    engine::Director& director_;
    Handlers handlers_;
    GamePads pads_;
    FingerIds fingers_;
    std::map<int, engine::Vec2> lastFinger_;  // by touch id, in design units
    engine::Vec2 lastMouse_;
    bool mouseDown_ = false;
    bool quit_ = false;
    bool background_ = false;
};

}  // namespace sdl
