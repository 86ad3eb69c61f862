#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the play core was given in one play, frame by frame: enough to play it again exactly, on
// the play screen or by the core alone. docs/replay.md describes the file these are kept in.

// A touch's phase, numbered as the engine numbers them.
enum class ReplayPhase : uint8_t { Began = 0, Moved = 1, Ended = 2, Cancelled = 3 };

// One touch event as the play screen received it; lane keys arrive as the touches they become.
struct ReplayTouch {
    ReplayPhase phase = ReplayPhase::Began;
    int32_t id = 0;
    float x = 0;  // design units, y upward
    float y = 0;
    // The song position at which the event happened, when it is not the frame's own.
    bool ownPosition = false;
    int64_t positionMs = 0;

    bool operator==(const ReplayTouch&) const = default;
};

// One frame in which the play ran: the touch events delivered at its start, in order, then the
// song position the play read in it. Before the song starts the position means nothing to the
// judging (nothing is judged in the lead-in), so the frame says whether the song had started.
struct ReplayFrame {
    int64_t positionMs = 0;
    bool songStarted = false;
    std::vector<ReplayTouch> touches;

    bool operator==(const ReplayFrame&) const = default;
};

struct ReplayHeader {
    int32_t songId = 0;
    int32_t difficulty = 0;
    // SHA-256 of the chart file's bytes: a replay plays back only on the chart it was played on.
    std::array<uint8_t, 32> chartDigest{};
    // The two play settings and the song record's tempo, which together with the chart fix every
    // note's count and time.
    int32_t noteSpeed = 0;
    int32_t noteOffset = 0;
    float recordBpm = 0;
    bool autoplay = false;
    // The song bank could not be played: the result says so, and a replay of it must too.
    bool musicMissing = false;
    std::string gameVersion;

    bool operator==(const ReplayHeader&) const = default;
};

struct Replay {
    ReplayHeader header;
    std::vector<ReplayFrame> frames;

    bool operator==(const Replay&) const = default;
};
