#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Touch.h"

// The song positions of the touches that come between two frames of a play whose input is timed
// (a window, where the host dates each touch and key on its input clock). A frame reads the
// song's position and notes when it did; a touch then happened at that position advanced by the
// time from that reading to the touch. It never lands before that position nor past the position
// of the next frame, the one that takes it up: a frame that stalls, clocks that drift apart or a
// touch dated ahead move no judgement out of the two frames between which the touch came.
//
// Touches wait here for the next frame's reading, which bounds them, and leave in the order they
// came, each no earlier than the one before it. Without a reading to go by (the lead-in, a run
// whose input is not timed) nothing waits: a touch is taken at the frame it arrives in.
class TouchMoments {
  public:
    struct Touch {
        engine::TouchPhase phase = engine::TouchPhase::Began;
        int touchId = 0;
        engine::Vec2 location;
        engine::InputTime time;
    };
    struct Placed {
        Touch touch;
        int64_t songMs = 0;
        // Whether that is not the position the frame before read, at which an untimed touch is taken.
        bool ownPosition = false;
    };

    // Whether a touch that happened at `time` waits for the next frame: a timed one while a
    // reading is there to go by, and any one behind touches already waiting, so that none
    // overtakes another.
    bool waits(engine::InputTime time) const;
    void add(const Touch& touch);
    // A frame read the song at `songMs`, at `readAt` on the input clock (none without a clock):
    // the touches that waited, placed between the reading before and this one, in the order they
    // came. This reading is the one the next touches go by.
    std::vector<Placed> frameRead(int64_t songMs, engine::InputTime readAt);

  private:
    struct Reading {
        int64_t songMs = 0;
        uint64_t at = 0;
    };
    std::optional<Reading> last_;
    std::vector<Touch> waiting_;
};
