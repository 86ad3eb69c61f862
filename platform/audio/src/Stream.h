#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/Decoder.h"

namespace audio {

// A streamed cue: a decoder that one thread runs ahead into a ring of frames which the mixer's
// thread drains. One producer (fill) and one consumer (pop); neither takes a lock. A looping stream
// goes back to the first frame after the cue's last one, so the frames run on with nothing in
// between; a round is exactly the cue's length, whatever the decoder would give beyond it.
class Stream {
  public:
    static constexpr int64_t kCapacityFrames = 16384;  // about 0.37 s at 44,100 Hz
    static constexpr int64_t kStartFrames = 2048;      // decoded at once when the cue starts

    // `firstFrame` is where the decoder stands; `loopFrames`, when above 0, the length of a round.
    Stream(std::unique_ptr<Decoder> decoder, int64_t firstFrame, int64_t loopFrames);

    int channels() const { return channels_; }

    // Producer side: decodes until the ring holds `limit` frames or the audio has ended.
    void fill(int64_t limit = kCapacityFrames);
    // Consumer side: takes one frame into `frame` (channels() floats).
    enum class Pull { Frame, Starved, End };
    Pull pop(float* frame);
    // True once a frame can be taken or the audio has ended.
    bool ready() const {
        return ended_.load(std::memory_order_acquire) ||
               written_.load(std::memory_order_acquire) > read_.load(std::memory_order_acquire);
    }

  private:
    std::unique_ptr<Decoder> decoder_;
    int channels_;
    int64_t loopFrames_;
    int64_t roundFrame_;  // the decoder's frame within the cue (producer side only)
    std::vector<float> ring_;
    std::vector<float> scratch_;
    std::atomic<int64_t> written_{0};
    std::atomic<int64_t> read_{0};
    std::atomic<bool> ended_{false};
};

}  // namespace audio
