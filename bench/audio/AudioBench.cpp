// The mixer's cost for one second of output with six voices (a streamed song and five effects), and
// the game-thread cost of loading a song bank and starting its song.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "audio/BankBuilder.h"
#include "audio/Engine.h"

namespace {

namespace fs = std::filesystem;

// A stereo chord of three sines, encoded as `format`.
void writeMusic(const std::string& path, int format, double seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::abort();
    }
    const auto frames = static_cast<int64_t>(seconds * 44100);
    std::vector<float> block(8192);
    for (int64_t at = 0; at < frames; at += 4096) {
        const int64_t n = std::min<int64_t>(4096, frames - at);
        for (int64_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(at + i) / 44100;
            const double v =
                0.2 * (std::sin(2 * std::numbers::pi * 220 * t) + std::sin(2 * std::numbers::pi * 277 * t) +
                       std::sin(2 * std::numbers::pi * 330 * t));
            block[static_cast<size_t>(2 * i)] = static_cast<float>(v);
            block[static_cast<size_t>(2 * i + 1)] = static_cast<float>(-v);
        }
        sf_writef_float(file, block.data(), n);
    }
    sf_close(file);
}

struct Content {
    fs::path dir = fs::temp_directory_path() / ("velnari-audio-bench-" + std::to_string(::getpid()));
    std::string song = (dir / "song.acb").string(), songWaves = (dir / "song.awb").string();
    std::string effects = (dir / "se.acb").string(), effectWaves = (dir / "se.awb").string();
    std::string pcmSong = (dir / "pcm.acb").string(), pcmSongWaves = (dir / "pcm.awb").string();

    Content() {
        fs::create_directories(dir);
        writeMusic((dir / "song.ogg").string(), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 180);
        writeMusic((dir / "effect.wav").string(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
        writeMusic((dir / "song.wav").string(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 180);
        std::string error;
        if (!audio::buildBank({{0, (dir / "song.ogg").string()}}, song, songWaves, &error) ||
            !audio::buildBank({{1, (dir / "effect.wav").string()}}, effects, effectWaves, &error) ||
            !audio::buildBank({{0, (dir / "song.wav").string()}}, pcmSong, pcmSongWaves, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
    }
    ~Content() { fs::remove_all(dir); }
};

Content& content() {
    static Content c;
    return c;
}

// One iteration mixes one second at the fixed step: 60 frames of 735, decoding the streamed Ogg
// Vorbis song ahead as the null output does, with five effects playing over it all the time.
// Argument 0: the song is Ogg Vorbis; 1: it is 16-bit WAV, which leaves mostly the mixing itself.
void MixOneSecondOfSixVoices(benchmark::State& state) {
    auto song = state.range(0) == 0 ? audio::Bank::load(content().song, content().songWaves, nullptr)
                                    : audio::Bank::load(content().pcmSong, content().pcmSongWaves, nullptr);
    auto effects = audio::Bank::load(content().effects, content().effectWaves, nullptr);
    auto output = std::make_shared<audio::NullOutput>();
    audio::Engine engine;
    engine.start(output);
    audio::Player* songPlayer = engine.createPlayer();
    engine.createPlayer();
    audio::Player* effectPlayer = engine.createPlayer();
    songPlayer->setCue(song, 0);
    effectPlayer->setCue(effects, 1);
    uint32_t songId = songPlayer->start();
    std::vector<uint32_t> effectIds;
    for (int i = 0; i < 5; ++i) {
        effectIds.push_back(effectPlayer->start());
    }
    for (auto _ : state) {
        for (int frame = 0; frame < 60; ++frame) {
            output->advance();
        }
        if (engine.status(songId) == audio::kRemoved) {
            songId = songPlayer->start();
        }
        for (uint32_t& id : effectIds) {
            if (engine.status(id) == audio::kRemoved) {
                id = effectPlayer->start();
            }
        }
        if (engine.mixer().activeVoices() != 6) {
            state.SkipWithError("not six voices");
        }
    }
    // Seconds of audio mixed per second of CPU; its inverse is the share of real time.
    state.counters["audio_s_per_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(MixOneSecondOfSixVoices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Loading the bank of a 3-minute song on the game's thread: the cue sheet is read, the wave bank only
// opened and checked.
void LoadThreeMinuteSongBank(benchmark::State& state) {
    for (auto _ : state) {
        auto bank = audio::Bank::load(content().song, content().songWaves, nullptr);
        benchmark::DoNotOptimize(bank);
        if (!bank) {
            state.SkipWithError("bank did not load");
        }
    }
}
BENCHMARK(LoadThreeMinuteSongBank)->Unit(benchmark::kMicrosecond);

// Starting that song on the game's thread: opening its stream and decoding the first block.
void StartStreamedSong(benchmark::State& state) {
    auto song = audio::Bank::load(content().song, content().songWaves, nullptr);
    auto output = std::make_shared<audio::NullOutput>();
    audio::Engine engine;
    engine.start(output);
    audio::Player* player = engine.createPlayer();
    player->setCue(song, 0);
    for (auto _ : state) {
        const uint32_t id = player->start();
        state.PauseTiming();
        engine.stop(id);
        state.ResumeTiming();
    }
}
BENCHMARK(StartStreamedSong)->Unit(benchmark::kMicrosecond);

// What the play screen asks every frame: the song's position and status, with the voices full.
void QuerySongPositionAndStatus(benchmark::State& state) {
    auto song = audio::Bank::load(content().song, content().songWaves, nullptr);
    auto effects = audio::Bank::load(content().effects, content().effectWaves, nullptr);
    auto output = std::make_shared<audio::NullOutput>();
    audio::Engine engine;
    engine.start(output);
    audio::Player* songPlayer = engine.createPlayer();
    engine.createPlayer();
    engine.createPlayer();
    audio::Player* touchPlayer = engine.createPlayer();
    songPlayer->setCue(song, 0);
    touchPlayer->setCue(effects, 1);
    const uint32_t id = songPlayer->start();
    for (int i = 0; i < 70; ++i) {
        touchPlayer->start();  // six playing, the rest remembered as ended
    }
    output->advance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.position(id));
        benchmark::DoNotOptimize(engine.status(id));
    }
}
BENCHMARK(QuerySongPositionAndStatus);

}  // namespace
