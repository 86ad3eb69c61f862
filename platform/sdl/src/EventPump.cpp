/*
 * Drains SDL's event queue in poll() and passes each event to the director, the window, the game
 * pads or the host's handlers. Mouse and finger positions go through touch(), which turns them
 * into design units and remembers the last one for each touch id. That memory, with mouseDown_ and
 * the ids in FingerIds, lets cancelTouches() end open touches where they last were when the app
 * goes to the background. setBackground() reduces SDL's several window and app events to one call
 * per real change.
 */
#include "sdl/EventPump.h"

#include <SDL.h>

#include <utility>

#include "engine/Director.h"
#include "sdl/Viewport.h"
#include "sdl/Window.h"

namespace sdl {

namespace {

// SDL stamps an event with the low 32 bits of its millisecond clock; the event happened that many
// milliseconds before now (or after, for one stamped ahead), which dates it on the full clock.
engine::InputTime eventTime(uint32_t stamp) {
    const uint64_t now = SDL_GetTicks64();
    // The unsigned subtraction survives the stamp's wrap: a clock whose low bits read 5 and a
    // stamp of 0xFFFFFFFB give 10 ms ago. A stamp 3 ms ahead gives -3.
    const auto ago = static_cast<int32_t>(static_cast<uint32_t>(now) - stamp);
    // An age greater than the clock's reading would date the event before the clock began and wrap
    // the subtraction below, so the event goes without a time.
    if (ago > 0 && static_cast<uint64_t>(ago) > now) {
        return std::nullopt;
    }
    // Widening through int64_t keeps the sign: for an age of -3 the unsigned subtraction wraps
    // round to now + 3.
    return now - static_cast<uint64_t>(static_cast<int64_t>(ago));
}

}  // namespace

int FingerIds::press(int64_t finger) {
    // A second press of a finger that is already down keeps its id instead of taking another.
    if (const int known = find(finger); known >= 0) {
        return known;
    }
    // With ids 1, 2 and 3 given out and 2 lifted, the next finger gets 2, not 4.
    for (int id = 1; id <= kMaxFingers; ++id) {
        bool taken = false;
        for (const auto& [other, otherId] : ids_) {
            taken = taken || otherId == id;
        }
        if (!taken) {
            ids_.emplace(finger, id);
            return id;
        }
    }
    return -1;
}

int FingerIds::find(int64_t finger) const {
    const auto it = ids_.find(finger);
    return it == ids_.end() ? -1 : it->second;
}

int FingerIds::lift(int64_t finger) {
    // Looked up before the erase, which would lose it; for an unknown finger the id is -1 and the
    // erase does nothing.
    const int id = find(finger);
    ids_.erase(finger);
    return id;
}

EventPump::EventPump(Window& window, engine::Director& director) : window_(window), director_(director) {
    // A phone's Back button is the screens' back key (SDLK_AC_BACK), not the system's way out of
    // the app.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // The callback holds this pump's address, so the pump and its window must exist for as long as
    // the director may call it.
    director_.setTextInputStateCallback([this](bool active) { window_.setTextInputActive(active); });
}

engine::Vec2 EventPump::windowToDesign(engine::Vec2 windowPoint) const {
    const engine::Size frame = window_.frameSize();
    const engine::Size logical = window_.windowSize();
    // On a high-density display the drawable has more pixels than the window has points.
    const float sx = logical.width > 0 ? frame.width / logical.width : 1;
    // A window 600 high with a drawable 1200 high gives 2, so a mouse y of 50 becomes frame pixel
    // 100 before the viewport maps it. A size of zero falls back to 1 rather than dividing by it.
    const float sy = logical.height > 0 ? frame.height / logical.height : 1;
    const engine::Size design = window_.designSize();
    const Viewport viewport = Viewport::showAll(design, frame);
    return viewport.toDesign({windowPoint.x * sx, windowPoint.y * sy}, design.height);
}

void EventPump::gather() {
    SDL_PumpEvents();
}

uint64_t EventPump::inputClockMs() {
    return SDL_GetTicks64();
}

void EventPump::touch(int phase, int id, engine::Vec2 windowPoint, engine::InputTime time) {
    const engine::Vec2 p = windowToDesign(windowPoint);
    // The position is stored for cancelTouches(), which gets none from SDL.
    if (id == 0) {
        lastMouse_ = p;
    } else {
        lastFinger_[id] = p;
    }
    director_.handleTouch(static_cast<engine::TouchPhase>(phase), id, p.x, p.y, time);
}

// Fingers on the screen when the app leaves it never come up again as far as the game can tell.
void EventPump::cancelTouches() {
    const engine::Vec2 nowhere{-1, -1};
    if (mouseDown_) {
        // With the flag down, the button's later release is ignored, so the director does not get
        // an Ended after the Cancelled.
        mouseDown_ = false;
        director_.handleTouch(engine::TouchPhase::Cancelled, 0, lastMouse_.x, lastMouse_.y);
    }
    for (const auto& [finger, id] : fingers_.pressed()) {
        const auto it = lastFinger_.find(id);
        const engine::Vec2 at = it == lastFinger_.end() ? nowhere : it->second;
        director_.handleTouch(engine::TouchPhase::Cancelled, id, at.x, at.y);
    }
    // Emptied only after the loop, which walks this same map. A later motion or lift of a
    // cancelled finger then finds no id and is dropped.
    fingers_.clear();
    lastFinger_.clear();
}

void EventPump::setBackground(bool background) {
    // Minimising may bring both a minimised and a hidden event; only the first gets past here, so
    // the handlers run once.
    if (background == background_) {
        return;
    }
    background_ = background;
    if (background) {
        // Comes before the host's handler, so the game has seen its touches end by the time
        // enterBackground runs.
        cancelTouches();
    } else {
        director_.showNextFrame();  // what the window showed may be gone
    }
    const auto& handler = background ? handlers_.enterBackground : handlers_.enterForeground;
    if (handler) {
        handler();
    }
}

bool EventPump::poll() {
    SDL_Event event;
    // A quit event does not stop the loop: the events queued behind it are still handled. quit_ is
    // not reset, so later calls return false too.
    while (SDL_PollEvent(&event)) {
        handle(&event);
    }
    return !quit_;
}

void EventPump::handle(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    using engine::TouchPhase;
    const engine::Size logical = window_.windowSize();
    // Every SDL event starts with the same type and timestamp fields, so the stamp can be read
    // before the type is known.
    const engine::InputTime time = eventTime(e.common.timestamp);
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            if (handlers_.quit) {
                handlers_.quit();
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            setBackground(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            setBackground(false);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN) {
                setBackground(true);
            } else if (e.window.event == SDL_WINDOWEVENT_RESTORED ||
                       e.window.event == SDL_WINDOWEVENT_SHOWN ||
                       e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
                setBackground(false);
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The director learns the new size before it is asked for a frame.
                director_.setFrameSize(window_.frameSize());
                director_.showNextFrame();
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                director_.showNextFrame();  // the window's picture was lost
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL also makes mouse events out of touches. They are skipped here and below, or one
            // finger would arrive twice, as touch 0 and under its own id.
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                mouseDown_ = true;
                touch(static_cast<int>(TouchPhase::Began), 0, {float(e.button.x), float(e.button.y)}, time);
            }
            break;
        case SDL_MOUSEMOTION:
            // Movement with no button held is not a touch and goes no further.
            if (e.motion.which != SDL_TOUCH_MOUSEID && mouseDown_) {
                touch(static_cast<int>(TouchPhase::Moved), 0, {float(e.motion.x), float(e.motion.y)}, time);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                touch(static_cast<int>(TouchPhase::Ended), 0, {float(e.button.x), float(e.button.y)}, time);
            }
            break;
        case SDL_MOUSEWHEEL:
            if (e.wheel.which != SDL_TOUCH_MOUSEID) {
                // Positive away from the player, whatever the system's "natural" setting.
                const float lines =
                    e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
                const engine::Vec2 p = windowToDesign({float(e.wheel.mouseX), float(e.wheel.mouseY)});
                director_.handleWheel(p.x, p.y, lines);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window: 0.5 across a window 800 wide
            // is 400, the unit that touch() expects.
            const engine::Vec2 at{e.tfinger.x * logical.width, e.tfinger.y * logical.height};
            if (e.type == SDL_FINGERDOWN) {
                const int id = fingers_.press(e.tfinger.fingerId);
                // An eleventh finger gets -1 here, and since it was never stored, its motion and
                // lift are ignored as well.
                if (id >= 0) {
                    touch(static_cast<int>(TouchPhase::Began), id, at, time);
                }
            } else if (e.type == SDL_FINGERMOTION) {
                const int id = fingers_.find(e.tfinger.fingerId);
                if (id >= 0) {
                    touch(static_cast<int>(TouchPhase::Moved), id, at, time);
                }
            } else {
                const int id = fingers_.lift(e.tfinger.fingerId);
                if (id >= 0) {
                    touch(static_cast<int>(TouchPhase::Ended), id, at, time);
                }
            }
            break;
        }
        case SDL_TEXTINPUT:
            director_.handleTextInput(e.text.text);
            break;
        case SDL_KEYDOWN: {
            const bool altEnter = e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT) != 0;
            if (e.key.keysym.sym == SDLK_F11 || altEnter) {
                // Holding the key down switches only once; the repeats are still swallowed by the
                // break below.
                if (e.key.repeat == 0) {
                    window_.setFullscreen(!window_.isFullscreen());
                }
                break;
            }
            // SDL may reuse the name's buffer at its next call, so the text has to be used or
            // copied during this one.
            director_.handleKeyEvent(SDL_GetKeyName(e.key.keysym.sym), true, e.key.repeat != 0, time);
            break;
        }
        case SDL_KEYUP:
            director_.handleKeyEvent(SDL_GetKeyName(e.key.keysym.sym), false, false, time);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // The same field means two things: a device index when a pad arrives, an instance id
            // when it goes.
            pads_.added(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            pads_.removed(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // A pad's buttons do not repeat.
            if (const char* name = GamePads::buttonName(e.cbutton.button)) {
                // Buttons without a name are dropped; one branch serves press and release, told
                // apart by the event's type.
                director_.handleKeyEvent(name, e.type == SDL_CONTROLLERBUTTONDOWN, false, time);
            }
            break;
        default:
            break;
    }
}

}  // namespace sdl
