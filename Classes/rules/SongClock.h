#pragma once

#include <cstdint>

// The play clock in song milliseconds. While the song plays it is the song's own position. Once
// the song has finished its position no longer moves, and a song that could not be played reads
// below 0; from such a frame on the clock runs on from the last good position by the frame time,
// so that the notes still waiting time out and the play can end. A finished song stays finished;
// a position that reads below 0 only for a while (a playback still being prepared) is taken up
// again once it is good, without the clock going backwards.
class SongClock {
  public:
    // One frame: the position the sound wrapper reports, whether the song has finished, and the
    // frame time in seconds. Returns the play position in milliseconds.
    int64_t advance(int64_t reportedMs, bool finished, float dt);

    int64_t positionMs() const { return positionMs_; }
    bool finished() const { return finished_; }

  private:
    bool finished_ = false;
    double freeMs_ = 0;
    int64_t positionMs_ = 0;
};
