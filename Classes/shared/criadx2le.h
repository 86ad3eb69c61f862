#pragma once

#include <cstdint>
#include <string>

#include "shared/GameTerms.h"

namespace audio {
class Bank;
class Engine;
}  // namespace audio

// The game's one door to sound. Four players with fixed roles, each playing from the bank in the slot
// of the same index:
//   0 song player   (slot 0: the current song's bank "cue/%i.acb" + "cue/%i.awb", cue 0 the whole song)
//   1 music player  (slot 1: "sound/se.acb" + "sound/se.awb", cue 8 menu music, cue 9 title music)
//   2 effect player (slot 2: the same effect bank, cues 1 to 7)
//   3 touch player  (slot 3: the same effect bank, cues 100, 101, 102)
// All members are static and are called on the game's thread only; the sound system behind them
// takes care of its own threads.
//
// The output is chosen before initialize(): the host calls audio::selectOutput() (audio/Output.h)
// with the SDL audio device in a window, or with an audio::NullOutput that it advances by 735 frames
// at the start of every fixed-step frame. With nothing selected, a silent null output is used.
class criadx2le {
  public:
    // Bank paths must be shorter than this many bytes.
    static constexpr size_t kMaxPathBytes = 256;

    // What musicInfomation() fills in about a cue.
    struct CueInfo {
        int32_t id = 0;
        std::string name;
        int64_t length = 0;  // ms
        int channels = 0;
        int sampleRate = 0;
    };

    // Sets up the sound system once (players, voice pools, "sound/SoundGame.acf" with its DSP bus
    // setting "normal"); a second call does nothing.
    static void initialize();
    // Ends what initialize() set up, as the host's last step: every sound stops, the banks are let
    // go and the sound system's threads end. initialize() may start it again.
    static void finalize();

    // Loads a bank into an empty slot; false if the slot is occupied (the old bank stays), a path is
    // null or 256 bytes or longer, or the bank cannot be loaded (the slot stays empty). Files that
    // another slot holds, unchanged since, are not read again: the slots share one decoded bank,
    // and each is still released on its own.
    static bool loadAcbFile(int slot, const char* acbPath, const char* awbPath);
    // Why the last loadAcbFile() failed, naming the file at fault; "" after a success.
    static const std::string& loadError();
    static bool alreadyLoadAcbFile(int slot);
    // Empties the slot; the sounds still playing from it stop.
    static void releaseAcbFile(int slot);

    // Starts a cue of the player's own bank; returns the playback id.
    static uint32_t playCueById(int index, int cueId);
    // Stops `stopId` and starts the cue from `startMs`; the start time stays set on the player for
    // every later start until playStartTimeDelete().
    static uint32_t playStartTime(int index, uint32_t stopId, int cueId, int64_t startMs);
    static void playStartTimeDelete(int index);

    // Stops one playback, with its player's release.
    static void stop(uint32_t playbackId);
    // Stops everything one player plays.
    static void stopAll(int index);
    // Stops every player, in the order 1, 0, 2, 3.
    static void stopAll();
    // 1 pauses the sounds the player is playing, 0 resumes them.
    static void pause(int index, int paused);
    // Sets the player's volume (1 is full level), for sounds already playing too.
    static void setVolume(int index, float volume);
    // Fade-in when a sound starts and fade-out when it is stopped, for the player's later starts.
    static void attackReleaseTime(int index, int64_t attackMs, int64_t releaseMs);
    static void attackReleaseDetach(int index);

    // The position in ms of the sample being heard; never goes backwards. -1 for an unknown id.
    static int64_t getSequence(uint32_t playbackId);
    // terms::kStatusPreparing, kStatusPlaying, or kStatusRemoved (finished by itself, or stopped).
    static int getStatus(uint32_t playbackId);

    static bool musicExist(int slot, int cueId);
    // Fills `info` for a cue of the bank in `slot`; false when there is no such cue.
    static bool musicInfomation(int slot, int cueId, CueInfo* info);

    // The sound system itself and the bank a slot holds, for tools and tests (null before
    // initialize() and for an empty slot).
    static audio::Engine* engine();
    static const audio::Bank* bank(int slot);
};
