/*
 * Makes sound files out of formulas and reads them back, so that a test can work out beforehand
 * what it should hear. The sine, level and counter writers turn seconds into a frame count and
 * hand a per-sample function to writeAudio, which picks the libsndfile format and the sample type
 * and leaves the loop to writeBlocks. Trouble in libsndfile becomes a gtest failure and not a
 * return value, so a caller that must stop has to check for it.
 */
#include "AudioFixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>

namespace audio::testing {

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("velnari-audio-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // With an error code remove_all does not throw for a file it cannot remove; an exception
    // leaving a destructor would end the test program.
    std::filesystem::remove_all(path_, ec);
}

namespace {

template <typename T, typename Write, typename Convert>
void writeBlocks(SNDFILE* file, int channels, int64_t frames,
                 const std::function<float(int64_t, int)>& sample, Write write, Convert convert) {
    // One block is used again and again, so memory does not grow with the file: 12,345 frames go
    // out as three blocks of 4096 and one of 57.
    std::vector<T> block(static_cast<size_t>(4096 * channels));
    for (int64_t at = 0; at < frames;) {
        const int64_t n = std::min<int64_t>(4096, frames - at);
        for (int64_t i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) {
                block[static_cast<size_t>(i * channels + c)] = convert(sample(at + i, c));
            }
        }
        // A failed ASSERT returns from this function alone, so writeAudio still goes on to close
        // the file.
        ASSERT_EQ(write(file, block.data(), n), n);
        at += n;
    }
}

}  // namespace

void writeAudio(const std::string& path, Encoding encoding, int rate, int channels, int64_t frames,
                const std::function<float(int64_t, int)>& sample) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    switch (encoding) {
        case Encoding::Wav16:
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            break;
        case Encoding::WavFloat:
            info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            break;
        case Encoding::Flac16:
            info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
            break;
        case Encoding::Vorbis:
            info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
            break;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    if (encoding == Encoding::Wav16 || encoding == Encoding::Flac16) {
        // Exact 16-bit values: v / 32768 is written as the short v.
        writeBlocks<short>(file, channels, frames, sample, sf_writef_short, [](float v) {
            // Full scale does not fit a short: 1.0 gives 32768 and is held at 32767, while -1.0
            // fits exactly as -32768.
            return static_cast<short>(std::clamp<long>(std::lround(v * 32768.0), -32768, 32767));
        });
    } else {
        writeBlocks<float>(file, channels, frames, sample, sf_writef_float, [](float v) { return v; });
    }
    sf_close(file);
}

void writeSine(const std::string& path, Encoding encoding, int rate, int channels, double seconds, double hz,
               double amplitude) {
    const auto frames = static_cast<int64_t>(std::llround(seconds * rate));
    writeAudio(path, encoding, rate, channels, frames, [&](int64_t n, int) {
        return static_cast<float>(amplitude *
                                  std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / rate));
    });
}

void writeLevel(const std::string& path, int rate, int channels, double seconds, float level) {
    const auto frames = static_cast<int64_t>(std::llround(seconds * rate));
    writeAudio(path, Encoding::Wav16, rate, channels, frames, [&](int64_t, int) { return level; });
}

void writeCounter(const std::string& path, int rate, double seconds) {
    const auto frames = static_cast<int64_t>(std::llround(seconds * rate));
    // Frame 0 gives -1.0, frame 32768 gives 0 and frame 65536 is -1.0 again. A float holds these
    // values exactly and FLAC is lossless, so two frames share a value only when they lie a
    // multiple of 65536 apart.
    writeAudio(path, Encoding::Flac16, rate, 1, frames,
               [](int64_t n, int) { return static_cast<float>((n % 65536) - 32768) / 32768.0f; });
}

// Undoes writeCounter: 0.0 gives 32768. Rounding absorbs small arithmetic errors, but a sample
// whose gain was changed names the wrong frame.
int64_t counterFrame(float sample) {
    return std::lround(sample * 32768.0) + 32768;
}

FileSamples readSamples(const std::string& path) {
    FileSamples out;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "cannot decode " << path;
        return out;
    }
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    out.channels = info.channels;
    out.rate = info.samplerate;
    std::vector<float> block(static_cast<size_t>(4096 * info.channels));
    // A read may fill only part of the block, whose rest then holds older samples, so just n
    // frames are copied. Zero frames end the loop.
    while (const sf_count_t n = sf_readf_float(file, block.data(), 4096)) {
        out.samples.insert(out.samples.end(), block.begin(), block.begin() + n * info.channels);
    }
    sf_close(file);
    return out;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators pass raw bytes, whitespace included. A file that cannot be opened
    // gives an empty vector, not a failure.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace audio::testing
