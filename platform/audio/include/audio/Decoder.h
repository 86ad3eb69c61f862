#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/ByteSource.h"

namespace audio {

// Decodes an encoded audio file (Ogg Vorbis, FLAC, WAV and whatever else libsndfile reads) from a
// byte source into interleaved float frames. One decoder belongs to one thread at a time.
class Decoder {
  public:
    // Returns null and fills `error` when the bytes are not audio that can be decoded.
    static std::unique_ptr<Decoder> open(std::shared_ptr<const ByteSource> source, std::string* error);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // The length the file's header gives; compressed formats may be slightly off.
    int64_t framesInHeader() const { return frames_; }

    // Reads up to `frames` frames into `destination` (frames × channels floats); 0 at the end or on
    // a decoding error.
    int64_t read(float* destination, int64_t frames);
    bool seek(int64_t frame);

  private:
    Decoder() = default;
    struct Io;
    std::unique_ptr<Io> io_;
    void* file_ = nullptr;  // SNDFILE*
    int channels_ = 0;
    int sampleRate_ = 0;
    int64_t frames_ = 0;
};

// Decodes a whole file; returns false with a message when it cannot. Frames are counted by decoding,
// so the result is exact.
struct DecodedAudio {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples;  // interleaved
    int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};
// More than `maxFrames` frames is a failure: a small hostile file can decode to hours of audio.
bool decodeAll(std::shared_ptr<const ByteSource> source, DecodedAudio& out, std::string* error,
               int64_t maxFrames = INT64_MAX);

}  // namespace audio
