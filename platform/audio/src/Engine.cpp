/*
 * Ties players, mixer and output together and runs the thread that keeps streams filled. Player
 * setters only change next_; start sends it whole to the mixer, while updateAll sends just the
 * volume and release time. Engine::start chooses the output and, for a real-time one, starts
 * decodeLoop, which calls fillStreams until the destructor sets quit_. The destructor stops the
 * output before it ends that thread.
 */
#include "audio/Engine.h"

#include <chrono>
#include <cmath>

namespace audio {

namespace {

// Envelope times arrive as floats; anything not a finite, non-negative number of ms is no envelope,
// and ten minutes is the longest fade anyone means.
int64_t envelopeMs(float ms) {
    if (!std::isfinite(ms) || ms <= 0) {
        return 0;
    }
    // Truncates after the cap: 250.9 becomes 250, 0.5 becomes 0 and 700000 becomes 600000.
    return static_cast<int64_t>(std::min(ms, 600000.0f));
}

}  // namespace

void Player::setCue(std::shared_ptr<const Bank> bank, int32_t cueId) {
    next_.bank = std::move(bank);
    next_.cueId = cueId;
}

void Player::setVolume(float volume) {
    // NaN and infinity are ignored, which keeps the earlier volume.
    if (std::isfinite(volume)) {
        next_.volume = std::clamp(volume, 0.0f, 4.0f);
    }
}

void Player::setEnvelopeAttackTime(float ms) {
    next_.attackMs = envelopeMs(ms);
}
void Player::setEnvelopeReleaseTime(float ms) {
    next_.releaseMs = envelopeMs(ms);
}

uint32_t Player::start() {
    return mixer_->start(next_);
}

void Player::stop() {
    // The listener is reached through a pointer to the engine's own, so one set after the player
    // was made still counts. It runs before the mixer is told to stop.
    if (onStop_ && *onStop_) {
        (*onStop_)(index_);
    }
    mixer_->stopPlayer(index_);
}
void Player::pause(bool paused) {
    mixer_->pausePlayer(index_, paused);
}
void Player::updateAll() {
    mixer_->updatePlayer(index_, next_.volume, next_.releaseMs);
}

Engine::Engine(MixerConfig config) : config_(config), mixer_(config) {}

Engine::~Engine() {
    if (output_) {
        output_->stop();
    }
    if (decoder_.joinable()) {
        {
            std::lock_guard guard(wakeLock_);
            // Set under the lock that decodeLoop holds when it tests quit_, so the wake-up cannot
            // be missed.
            quit_ = true;
        }
        wake_.notify_all();
        decoder_.join();
    }
}

bool Engine::start(std::shared_ptr<Output> output) {
    // A second call keeps the present output and ignores the one passed in.
    if (output_) {
        return true;
    }
    bool opened = true;
    if (!output) {
        output = std::make_shared<NullOutput>();
    }
    if (!output->start(mixer_)) {
        // The engine carries on with a substitute output; false tells the caller that the first
        // choice did not start.
        opened = false;
        output = std::make_shared<SilentRealTimeOutput>();
        output->start(mixer_);
    }
    output_ = std::move(output);
    if (output_->realTime()) {
        decoder_ = std::thread([this] { decodeLoop(); });
    }
    return opened;
}

void Engine::decodeLoop() {
    // A stream holds about 0.37 s; refilling every 5 ms keeps it nearly full.
    std::unique_lock guard(wakeLock_);
    while (!quit_) {
        // The lock is free during the fill, so the destructor can set quit_ while a fill is under
        // way.
        guard.unlock();
        mixer_.fillStreams();
        guard.lock();
        wake_.wait_for(guard, std::chrono::milliseconds(5), [this] { return quit_; });
    }
}

bool Engine::registerSettings(const std::string& path, std::string* error) {
    return loadAudioSettings(path, settings_, error);
}

// Looks only among the names in settings_; an unknown one leaves the master volume as it is.
bool Engine::attachDspBusSetting(const std::string& name) {
    const DspBusSetting* setting = settings_.find(name);
    if (!setting) {
        return false;
    }
    mixer_.setMasterVolume(setting->masterVolume);
    return true;
}

Player* Engine::createPlayer() {
    if (static_cast<int>(players_.size()) >= config_.players) {
        return nullptr;
    }
    // The index given to the player equals its position in players_, which is what player looks up
    // by.
    players_.emplace_back(new Player(mixer_, static_cast<int>(players_.size()), &stopListener_));
    return players_.back().get();
}

Player* Engine::player(int index) {
    return index >= 0 && index < static_cast<int>(players_.size())
               ? players_[static_cast<size_t>(index)].get()
               : nullptr;
}

}  // namespace audio
