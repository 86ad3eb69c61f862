/*
 * Drives a mixer with no sound device, discarding the samples. One output renders when its caller
 * advances it, the other on its own thread at 44,100 frames a second. A mutex guards the selected
 * output.
 */
#include "audio/Output.h"

#include <chrono>
#include <mutex>

#include "audio/Mixer.h"

namespace audio {

bool NullOutput::start(Mixer& mixer) {
    mixer_ = &mixer;
    mixer.setHeard(listener_ == Listener::Someone);
    mixer.attachOutput(this);
    return true;
}

void NullOutput::stop() {
    if (mixer_) {
        mixer_->attachOutput(nullptr);
    }
    mixer_ = nullptr;
}

void NullOutput::advance(int frames) {
    if (!mixer_ || frames <= 0) {
        return;
    }
    // Two floats per frame: 512 frames need 1024.
    block_.resize(static_cast<size_t>(frames) * 2);
    mixer_->fillStreams();
    mixer_->render(block_.data(), frames);
}

SilentRealTimeOutput::~SilentRealTimeOutput() {
    stop();
}

bool SilentRealTimeOutput::start(Mixer& mixer) {
    if (thread_.joinable()) {
        return true;
    }
    mixer_ = &mixer;
    mixer.attachOutput(this);
    quit_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void SilentRealTimeOutput::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        // Taking the lock keeps the notification from falling between the thread's check of quit_
        // and its sleep.
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    // The thread renders through mixer_ until it ends, so join comes before clearing it.
    thread_.join();
    mixer_->attachOutput(nullptr);
    mixer_ = nullptr;
}

void SilentRealTimeOutput::run() {
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * 2);
    const auto period = std::chrono::nanoseconds(int64_t{kBlockFrames} * 1000000000 / 44100);
    auto due = std::chrono::steady_clock::now();
    std::unique_lock guard(lock_);
    while (!quit_) {
        guard.unlock();
        mixer_->render(block.data(), kBlockFrames);
        guard.lock();
        // Stepping from the last deadline, not from now, lets late blocks catch up without drift.
        due += period;
        wake_.wait_until(guard, due, [this] { return quit_; });
    }
}

namespace {
std::mutex selectionMutex;
std::shared_ptr<Output> selection;
}  // namespace

void selectOutput(std::shared_ptr<Output> output) {
    std::lock_guard lock(selectionMutex);
    selection = std::move(output);
}

std::shared_ptr<Output> selectedOutput() {
    std::lock_guard lock(selectionMutex);
    // The returned copy keeps this output alive if another is selected.
    return selection;
}

}  // namespace audio
