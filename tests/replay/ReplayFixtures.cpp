/*
 * Builds fixed replays in memory for the format tests, with the same header in both. One is a
 * handful of frames with awkward values, the other a long regular play for measuring size. Nothing
 * is random, so each call gives an equal replay.
 */
#include "ReplayFixtures.h"

namespace replaytest {

namespace {

ReplayHeader header() {
    ReplayHeader h;
    h.songId = 7;
    h.difficulty = 3;
    for (size_t i = 0; i < h.chartDigest.size(); ++i) {
        // The last of 32 bytes is 31 * 7 + 1 = 218, so no value wraps.
        h.chartDigest[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    h.noteSpeed = 12;
    h.noteOffset = -3;
    h.recordBpm = 151.5f;
    h.autoplay = false;
    h.gameVersion = "0.1.0";
    return h;
}

// Whole milliseconds, rounded down: frames 1, 2 and 3 fall at 16, 33 and 50.
int64_t frameMs(int frame) {
    return frame * 1000 / 60;
}

}  // namespace

Replay sample() {
    Replay r;
    r.header = header();
    r.frames.push_back({0, false, {{ReplayPhase::Began, 0, 320, 568}}});
    r.frames.push_back({0, false, {{ReplayPhase::Ended, 0, 320, 568}}});
    r.frames.push_back({0, true, {}});
    r.frames.push_back(
        {16, true, {{ReplayPhase::Began, 15, 74, 120}, {ReplayPhase::Began, 1, 201.37f, 98.5f}}});
    r.frames.push_back({33, true, {{ReplayPhase::Moved, 1, 201.37f, 118.5f, true, 29}}});
    r.frames.push_back(
        {50, true, {{ReplayPhase::Cancelled, 1, -0.0f, 1e-3f}, {ReplayPhase::Ended, 15, 74, 120}}});
    // One millisecond back from the frame before, so steps between frames must be able to be
    // negative.
    r.frames.push_back({49, true, {}});
    return r;
}

Replay twoMinuteHard() {
    Replay r;
    r.header = header();
    constexpr int kFrames = 120 * 60;
    constexpr int kNoteEvery = 7;  // frames: about 1,030 notes
    for (int f = 0; f < kFrames; ++f) {
        ReplayFrame frame{frameMs(f), f >= 120, {}};
        // Note 1 starts at frame 7 with finger 2 at x 197, moves up at frame 8 and lifts at frame
        // 9.
        const int note = f / kNoteEvery;
        const int id = 1 + note % 2;
        const float x = 74.0f + 123.0f * static_cast<float>(note % 5);
        if (f % kNoteEvery == 0) {
            frame.touches.push_back({ReplayPhase::Began, id, x, 120});
        } else if (f % kNoteEvery == 1 && note % 3 == 1) {
            frame.touches.push_back({ReplayPhase::Moved, id, x, 140});
        } else if (f % kNoteEvery == (note % 4 == 0 ? 5 : 2)) {
            frame.touches.push_back({ReplayPhase::Ended, id, x, note % 3 == 1 ? 140.0f : 120.0f});
        }
        r.frames.push_back(std::move(frame));
    }
    return r;
}

}  // namespace replaytest
