#include "Stream.h"

#include <algorithm>

namespace audio {

namespace {
constexpr int64_t kDecodeBlock = 1024;
}

Stream::Stream(std::unique_ptr<Decoder> decoder, int64_t firstFrame, int64_t loopFrames)
    : decoder_(std::move(decoder)),
      channels_(decoder_->channels()),
      loopFrames_(std::max<int64_t>(loopFrames, 0)),
      roundFrame_(firstFrame),
      ring_(static_cast<size_t>(kCapacityFrames * channels_)),
      scratch_(static_cast<size_t>(kDecodeBlock * channels_)) {}

void Stream::fill(int64_t limit) {
    limit = std::min(limit, kCapacityFrames);
    while (!ended_.load(std::memory_order_relaxed)) {
        const int64_t w = written_.load(std::memory_order_relaxed);
        const int64_t room = limit - (w - read_.load(std::memory_order_acquire));
        if (room <= 0) {
            return;
        }
        if (loopFrames_ > 0 && roundFrame_ >= loopFrames_) {
            // Every round gives at least one frame before it comes back here, so this cannot spin.
            if (!decoder_->seek(0)) {
                ended_.store(true, std::memory_order_release);
                return;
            }
            roundFrame_ = 0;
        }
        int64_t want = std::min(room, kDecodeBlock);
        if (loopFrames_ > 0) {
            want = std::min(want, loopFrames_ - roundFrame_);
        }
        // A looping cue whose audio ends before its length is broken: it ends there, not round.
        const int64_t n = decoder_->read(scratch_.data(), want);
        if (n == 0) {
            ended_.store(true, std::memory_order_release);
            return;
        }
        roundFrame_ += n;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t slot = (w + i) % kCapacityFrames;
            std::copy_n(scratch_.data() + i * channels_, channels_, ring_.data() + slot * channels_);
        }
        written_.store(w + n, std::memory_order_release);
    }
}

Stream::Pull Stream::pop(float* frame) {
    const int64_t r = read_.load(std::memory_order_relaxed);
    // Read the end flag before the count: a producer sets it only after its last frame is published.
    const bool ended = ended_.load(std::memory_order_acquire);
    if (r == written_.load(std::memory_order_acquire)) {
        return ended ? Pull::End : Pull::Starved;
    }
    std::copy_n(ring_.data() + (r % kCapacityFrames) * channels_, channels_, frame);
    read_.store(r + 1, std::memory_order_release);
    return Pull::Frame;
}

}  // namespace audio
