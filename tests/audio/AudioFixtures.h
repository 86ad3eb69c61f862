#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace audio::testing {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

enum class Encoding { Wav16, WavFloat, Flac16, Vorbis };

// Writes `frames` frames produced by `sample(frame, channel)` (values in -1..1) with libsndfile.
void writeAudio(const std::string& path, Encoding encoding, int rate, int channels, int64_t frames,
                const std::function<float(int64_t, int)>& sample);

// A sine of `hz` at `amplitude`, the same on every channel.
void writeSine(const std::string& path, Encoding encoding, int rate, int channels, double seconds, double hz,
               double amplitude);

// A constant level: handy for reading envelopes and volumes straight off the mix.
void writeLevel(const std::string& path, int rate, int channels, double seconds, float level);

// Mono 16-bit FLAC whose frame n holds the value (n mod 65536) − 32768: every mixed sample tells
// which source frame it came from.
void writeCounter(const std::string& path, int rate, double seconds);
// The source frame (mod 65536) a mixed sample of a counter file came from.
int64_t counterFrame(float sample);

// A sound file as libsndfile decodes it straight from disk: what a player of it should hear.
struct FileSamples {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;  // interleaved
    int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};
FileSamples readSamples(const std::string& path);

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace audio::testing
