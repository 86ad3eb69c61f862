/*
 * Opens and closes game controllers as SDL announces them, and translates their buttons to key
 * names. EventPump forwards the device events to added() and removed(), and looks up each button
 * through buttonName(). Open pads are tracked by instance id, which stays with a pad while it is
 * connected, whereas device indices shift as others come and go.
 */
#include "sdl/GamePads.h"

#include <SDL.h>

#include <string_view>

#include "engine/Keyboard.h"

namespace sdl {

// The pads already plugged in are announced by SDL as added once the subsystem is up.
GamePads::GamePads() : started_(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {}

// Pads are closed while the subsystem is still up, and it is quit only if this object started it.
GamePads::~GamePads() {
    for (const int id : open_) {
        if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(id)) {
            SDL_GameControllerClose(pad);
        }
    }
    if (started_) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
}

void GamePads::added(int deviceIndex) {
    if (!started_ || !SDL_IsGameController(deviceIndex)) {
        return;
    }
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // SDL counts repeated opens of one pad, so a second open would need a second close; a known id
    // is skipped.
    if (id < 0 || open_.count(id) != 0) {
        return;
    }
    if (SDL_GameControllerOpen(deviceIndex) != nullptr) {
        open_.insert(id);
    }
}

void GamePads::removed(int instanceId) {
    // Ignores pads that were never opened here.
    if (open_.erase(instanceId) == 0) {
        return;
    }
    if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(instanceId)) {
        SDL_GameControllerClose(pad);
    }
}

const char* GamePads::buttonName(int button) {
    struct Named {
        int button;
        std::string_view name;
    };
    static constexpr Named kNames[] = {
        {SDL_CONTROLLER_BUTTON_A, engine::kPadA},
        {SDL_CONTROLLER_BUTTON_B, engine::kPadB},
        {SDL_CONTROLLER_BUTTON_X, "Pad X"},
        {SDL_CONTROLLER_BUTTON_Y, "Pad Y"},
        {SDL_CONTROLLER_BUTTON_BACK, engine::kPadBack},
        {SDL_CONTROLLER_BUTTON_GUIDE, "Pad Guide"},
        {SDL_CONTROLLER_BUTTON_START, engine::kPadStart},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, "Pad Left Stick"},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "Pad Right Stick"},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "Pad Left Shoulder"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "Pad Right Shoulder"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "Pad Up"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "Pad Down"},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "Pad Left"},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "Pad Right"},
    };
    for (const Named& n : kNames) {
        if (n.button == button) {
            // Callers get a C string, so every view in the table must cover a whole
            // null-terminated literal.
            return n.name.data();
        }
    }
    return nullptr;
}

}  // namespace sdl
