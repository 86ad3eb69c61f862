#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioSettings.h"
#include "audio/Bank.h"
#include "audio/Mixer.h"
#include "audio/Output.h"

namespace audio {

class Engine;

// A player starts cues with its own settings (start time, volume, envelope). Settings made with the
// setters apply to the next start; updateAll() applies them to the sounds playing now as well.
class Player {
  public:
    int index() const { return index_; }

    void setCue(std::shared_ptr<const Bank> bank, int32_t cueId);
    void setStartTime(int64_t ms) { next_.startMs = std::max<int64_t>(0, ms); }
    int64_t startTime() const { return next_.startMs; }
    void setVolume(float volume);
    float volume() const { return next_.volume; }
    void setEnvelopeAttackTime(float ms);
    void setEnvelopeReleaseTime(float ms);
    int64_t attackMs() const { return next_.attackMs; }
    int64_t releaseMs() const { return next_.releaseMs; }

    // Starts the cue set last; returns its playback id.
    uint32_t start();
    // Stops everything this player plays, each with its release.
    void stop();
    void pause(bool paused);
    void updateAll();

  private:
    friend class Engine;
    Player(Mixer& mixer, int index, const std::function<void(int)>* onStop)
        : mixer_(&mixer), onStop_(onStop), index_(index) {
        next_.player = index;
    }
    Mixer* mixer_;
    const std::function<void(int)>* onStop_;
    int index_;
    StartRequest next_;  // what the next start() plays, and how
};

// The sound system: the mixer, its output, the decoding thread for streamed cues and the players.
// Made once; every call but the output's own comes from the game's thread.
class Engine {
  public:
    explicit Engine(MixerConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Starts mixing into `output` (a NullOutput of its own when null). When the output cannot be
    // opened, a SilentRealTimeOutput takes its place so that songs still move on; returns false then.
    bool start(std::shared_ptr<Output> output);
    bool started() const { return output_ != nullptr; }
    Output& output() { return *output_; }
    Mixer& mixer() { return mixer_; }

    // Reads the global settings file; false (settings unchanged) if it cannot be read.
    bool registerSettings(const std::string& path, std::string* error);
    // Applies a DSP bus setting of the registered settings; false if there is none of that name.
    bool attachDspBusSetting(const std::string& name);

    // Players live as long as the engine. At most MixerConfig::players.
    Player* createPlayer();
    Player* player(int index);

    // Playback control and queries by playback id.
    void stop(uint32_t playbackId) { mixer_.stop(playbackId); }
    int status(uint32_t playbackId) const { return mixer_.status(playbackId); }
    int64_t position(uint32_t playbackId) const { return mixer_.position(playbackId); }

    // Told the index of every player whose stop() is called, in order (for traces and tests).
    void setPlayerStopListener(std::function<void(int)> listener) { stopListener_ = std::move(listener); }

  private:
    void decodeLoop();

    MixerConfig config_;
    Mixer mixer_;
    std::shared_ptr<Output> output_;
    AudioSettings settings_;
    std::function<void(int)> stopListener_;
    std::vector<std::unique_ptr<Player>> players_;
    std::thread decoder_;
    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool quit_ = false;
};

}  // namespace audio
