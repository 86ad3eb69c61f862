#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/Bank.h"

namespace audio {

class Output;

// Playback status as callers see it.
enum PlaybackStatus : int { kPreparing = 1, kPlaying = 2, kRemoved = 3 };

// A playback id that no start ever returns.
inline constexpr uint32_t kNoPlayback = 0;

struct MixerConfig {
    int outputRate = 44100;
    int voicesPerPool = 6;
    int players = 4;
};

// What a start needs: the cue, where in it to begin, and the player's settings at that moment.
struct StartRequest {
    int player = 0;
    std::shared_ptr<const Bank> bank;
    int32_t cueId = 0;
    int64_t startMs = 0;
    float volume = 1.0f;
    int64_t attackMs = 0;
    int64_t releaseMs = 0;
};

// Mixes the voices of every player into 44,100 Hz stereo. A cue that loops runs from its last frame
// straight into its first and plays until it is stopped. Two voice pools of six voices: streamed
// cues take voices of the music pool, short cues voices of the effect pool. When a pool is full a new
// sound takes the oldest voice of its own player, or is not played at all, so one player can never
// cut off another's sound.
//
// Calls come from the game's thread (start, stop, queries), the output's thread (render) and the
// decoding thread (fillStreams); a short lock inside the mixer keeps them apart. render() neither
// allocates nor touches a file.
class Mixer {
  public:
    explicit Mixer(MixerConfig config = {});
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int outputRate() const;

    // Starts a cue; returns a new playback id, never one returned before. A cue that is missing or
    // that finds no voice still gets an id, whose status is removed from the start.
    uint32_t start(const StartRequest& request);
    // Stops a playback with the release time it started with; its id is removed at once while the
    // sound fades out.
    void stop(uint32_t playbackId);
    void stopPlayer(int player);
    // Stops at once every playback that plays from `bank` (fading tails of stopped ones finish);
    // with a player given, only that player's (a bank shared by several players stays for the
    // others).
    static constexpr int kAnyPlayer = -1;
    void stopBank(const Bank* bank, int player = kAnyPlayer);
    // Pauses or resumes the sounds the player is playing now; a sound started later plays.
    void pausePlayer(int player, bool paused);
    // Gives the sounds the player is playing now a new volume and release time.
    void updatePlayer(int player, float volume, int64_t releaseMs);

    int status(uint32_t playbackId) const;
    // The position in ms within the cue of the sample being heard now (output latency taken off),
    // never going backwards; the last position for a finished playback; -1 for an unknown id.
    int64_t position(uint32_t playbackId) const;

    // The output calls this to learn how far behind the mix the listener is.
    void attachOutput(const Output* output);
    // Mixes `frames` stereo frames into `out` (2 × frames floats, overwritten). An output that keeps
    // a clock of when it pulled passes `stamp`, stored into `stampOut` together with the new mix
    // count, so a position query never sees one without the other.
    void render(float* out, int frames, std::atomic<int64_t>* stampOut = nullptr, int64_t stamp = 0);
    // Decodes ahead for every streamed voice; called from the decoding thread, or by an output that
    // does not run in real time just before it mixes.
    void fillStreams();
    // Total frames mixed since the mixer was made.
    int64_t framesMixed() const;
    // Voices in use (playing, paused or fading out).
    int activeVoices() const;
    // The ids of the player's sounds that have not been stopped and have not ended (paused ones
    // included; fading tails of stopped ones not), oldest first.
    std::vector<uint32_t> playbacksOf(int player) const;

    // Whether anyone listens to the mix (yes until told otherwise). Unheard, the mix is silence and
    // a streamed cue started from then on is opened and checked but not decoded: its frames are
    // counted through, so every status and position moves exactly as if it were heard.
    void setHeard(bool heard);

    // Scales the whole mix (the attached settings' master volume).
    void setMasterVolume(float volume);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace audio
