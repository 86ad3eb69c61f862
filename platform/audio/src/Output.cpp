#include "audio/Output.h"

#include <mutex>

#include "audio/Mixer.h"

namespace audio {

bool NullOutput::start(Mixer& mixer) {
    mixer_ = &mixer;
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
    block_.resize(static_cast<size_t>(frames) * 2);
    mixer_->fillStreams();
    mixer_->render(block_.data(), frames);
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
    return selection;
}

}  // namespace audio
