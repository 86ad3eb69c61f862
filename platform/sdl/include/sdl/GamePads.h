#pragma once

#include <cstddef>
#include <set>

namespace sdl {

// The game controllers that are plugged in, opened as they arrive and closed as they go, so that
// SDL reports their buttons. A button reaches the engine as a key of its own name ("Pad Back",
// "Pad A"; engine/Keyboard.h says which of them are "back" and "go"), by the same way as the
// keyboard's keys. Without SDL's controller support there are simply no pads.
class GamePads {
  public:
    GamePads();
    ~GamePads();
    GamePads(const GamePads&) = delete;
    GamePads& operator=(const GamePads&) = delete;

    // SDL's device index of a controller that was plugged in, and the instance id of one that
    // went away.
    void added(int deviceIndex);
    void removed(int instanceId);
    size_t openCount() const { return open_.size(); }

    // The key name of an SDL_GameControllerButton, or nullptr for one the engine is not told of.
    static const char* buttonName(int button);

  private:
    bool started_ = false;
    std::set<int> open_;  // instance ids
};

}  // namespace sdl
