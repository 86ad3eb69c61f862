#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "play/auto/TouchScript.h"
#include "rules/Lanes.h"
#include "shared/GameTerms.h"

// What the perfect player needs to know of a note to play it.
struct AutoNote {
    enum class Play { Tap, Flick, Hold };
    Play play = Play::Tap;
    int line = 1;                   // lane 1 to 5
    int kind = terms::kTap;         // a flick's kind tells its direction
    double timeMs = 0;              // song position at which the note is to be hit
    double endTimeMs = 0;           // a hold's end
    int endKind = terms::kRelease;  // a hold's end: a release or a flick
};

// A perfect player that plays through the touch path, as a finger would: a tap's touch begins at
// its note's time and ends one frame later; a hold is pressed at its start and released at its
// end (one that ends in a flick moves 20 units in the flick's direction at its end and lifts one
// frame later); a flick's touch begins at its time, moves 20 units in the arrow's direction one
// frame later and ends one frame after that. Fingers touch down on the judgement line at the
// lane's centre and take the lowest free touch id.
class AutoPlayer {
  public:
    static constexpr float kFlickTravel = 20.0f;
    static constexpr float kJudgementLineY = lanes::kJudgementLineY;

    explicit AutoPlayer(std::vector<AutoNote> notes);

    // The events to dispatch at the start of a frame, given the song position the play last read.
    std::vector<TouchEvent> frame(int64_t lastReadMs);
    // Every note has been played and every finger lifted.
    bool finished() const { return next_ >= notes_.size() && fingers_.empty(); }

    // The 20-unit move of a flick of a kind (2 up, 3 down, 4 left, 5 right).
    static engine::Vec2 flickMove(int kind);
    // Where a finger touches a lane (1 to 5): its centre on the judgement line.
    static engine::Vec2 lanePoint(int line);

  private:
    struct Step {
        engine::TouchPhase phase;
        engine::Vec2 location;
        double atMs;      // due at this song position, when framesAfter is 0
        int framesAfter;  // else due this many frames after the finger's previous event
    };
    struct Finger {
        int id;
        std::deque<Step> steps;
        int framesWaited = 0;
    };

    Finger plan(const AutoNote& note, int id) const;
    int freeId() const;

    std::vector<AutoNote> notes_;
    size_t next_ = 0;
    std::vector<Finger> fingers_;
};
