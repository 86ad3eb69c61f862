// The play's frame step (music clock, moveNote, judgement) with a 10,000-note chart, and a whole
// headless autoplay of the longest packaged chart in simulated seconds per wall-clock second.
// Drawing is left out: the pictures are stand-ins, so what is measured is the play itself.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <picojson.h>

#include "../support/ProcessRun.h"
#include "PlayFixture.h"
#include "PlayHarness.h"
#include "play/GameScene.h"

namespace {

using playtest::PlayAssets;
using playtest::PlayHarness;

constexpr int kSongId = 950;
constexpr const char* kSong = "{\"id\":950,\"title\":\"Dense\",\"artist\":\"Bench\",\"bpm\":\"150\"}";

// 10,000 taps at 150 BPM (1.6 s a bar): bars 1 to 100 hold 16 a lane (80 a bar), bars 101 to
// 110 hold 40 a lane (200 a bar), the densest passage.
std::string tenThousandNotes() {
    std::string bms = "#BPM 150\n";
    for (int bar = 1; bar <= 110; ++bar) {
        const int perLane = bar <= 100 ? 16 : 40;
        std::string value;
        for (int i = 0; i < perLane; ++i) {
            value += "01";
        }
        for (int lane = 1; lane <= 5; ++lane) {
            char head[16];
            std::snprintf(head, sizeof head, "#%03d1%d:", bar, lane);
            bms += head + value + "\n";
        }
    }
    return bms;
}

// A play of the dense chart, run up to `atMs` of the song.
struct DensePlay {
    PlayAssets assets;
    std::unique_ptr<PlayHarness> harness;

    explicit DensePlay(int64_t atMs) {
        assets.addChart(kSongId, 1, tenThousandNotes());
        assets.addSilentSong(kSongId, 200000);
        harness = std::make_unique<PlayHarness>(assets.dir());
        harness->open(kSong, 1, PlayHarness::Fingers::None);
        while (!harness->game()->isMusicStarted() || harness->game()->getSequenceMs() < atMs) {
            harness->step();
        }
    }
};

// One frame step with the song clock standing still (the sound output is not advanced), so
// that every iteration does the same work at the same place of the chart.
void frameStepAt(benchmark::State& state, int64_t atMs) {
    DensePlay play(atMs);
    GameScene* game = play.harness->game();
    for (auto _ : state) {
        game->update(1.0f / 60.0f);
    }
    state.counters["notesLeft"] = static_cast<double>(game->getPlayCore().waiting().size());
}

void BM_FrameStepAtTheStart(benchmark::State& state) {
    frameStepAt(state, 0);
}
BENCHMARK(BM_FrameStepAtTheStart)->Unit(benchmark::kMicrosecond);

void BM_FrameStepInTheDensestPassage(benchmark::State& state) {
    frameStepAt(state, 100 * 1600 + 800);
}
BENCHMARK(BM_FrameStepInTheDensestPassage)->Unit(benchmark::kMicrosecond);

// The packaged chart whose song is longest ("end" of the catalogue), at its highest difficulty.
bool longestPackagedChart(std::string& song, int& difficulty) {
    std::ifstream in(PlayAssets::packagedAssets() / "catalogue.json");
    std::stringstream text;
    text << in.rdbuf();
    picojson::value root;
    if (!in || !picojson::parse(root, text.str()).empty() || !root.get("songs").is<picojson::array>()) {
        return false;
    }
    double longest = -1;
    for (const picojson::value& s : root.get("songs").get<picojson::array>()) {
        const double end = s.get("end").is<double>() ? s.get("end").get<double>() : 0;
        const auto id = static_cast<int>(s.get("id").get<double>());
        for (int d = 3; d >= 1; --d) {
            const std::string chart = "note/" + std::to_string(id) + "-" + std::to_string(d) + ".bms";
            if (end > longest && std::filesystem::exists(PlayAssets::packagedAssets() / chart)) {
                longest = end;
                song = s.serialize();
                difficulty = d;
                break;
            }
        }
    }
    return longest >= 0;
}

// The catalogue record of a packaged song; "" when there is none.
std::string songRecord(int id) {
    std::ifstream in(PlayAssets::packagedAssets() / "catalogue.json");
    std::stringstream text;
    text << in.rdbuf();
    picojson::value root;
    if (!in || !picojson::parse(root, text.str()).empty() || !root.get("songs").is<picojson::array>()) {
        return "";
    }
    for (const picojson::value& s : root.get("songs").get<picojson::array>()) {
        if (s.get("id").is<double>() && static_cast<int>(s.get("id").get<double>()) == id) {
            return s.serialize();
        }
    }
    return "";
}

void wholeAutoplay(benchmark::State& state, const std::string& song, int difficulty) {
    if (song.empty()) {
        state.SkipWithError("the packaged content is not built");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        PlayHarness harness(PlayAssets::packagedAssets());
        harness.open(song, difficulty, PlayHarness::Fingers::Autoplay);
        if (!harness.runToResult()) {
            state.SkipWithError("the play did not end");
            return;
        }
        frames += harness.frames();
    }
    state.counters["simulatedSecondsPerSecond"] =
        benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
}

void BM_WholeAutoplayOfTheLongestChart(benchmark::State& state) {
    std::string song;
    int difficulty = 0;
    if (!longestPackagedChart(song, difficulty)) {
        song.clear();
    }
    wholeAutoplay(state, song, difficulty);
}
BENCHMARK(BM_WholeAutoplayOfTheLongestChart)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WholeAutoplaySong1Hard(benchmark::State& state) {
    wholeAutoplay(state, songRecord(1), 3);
}
BENCHMARK(BM_WholeAutoplaySong1Hard)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The velnari program itself, headless, from start to RESULT: simulated seconds (the song's
// length and the 2-second lead-in; the run lasts a little longer, so the rate is a floor) per
// wall-clock second, and peak memory. Without screenshots, with them (the pictures of the play),
// and with every frame rasterised as the program did before it drew only what it captures.
//
// VELNARI_BASELINE_PROGRAM names another build of velnari (one from before a change) that is
// measured beside this one in the same run, on the same song: its rate over ours is the ratio.
struct ProgramPlay {
    std::string program = VELNARI_PROGRAM;
    bool longest = true;  // the longest packaged chart; otherwise song 1 on Hard
    bool screenshots = false;
    bool everyFrame = false;
};

void wholeProgramAutoplay(benchmark::State& state, const ProgramPlay& how) {
    std::string song;
    int difficulty = 3;
    if (!longestPackagedChart(song, difficulty)) {
        state.SkipWithError("the packaged content is not built");
        return;
    }
    if (!how.longest) {
        song = songRecord(1);
        difficulty = 3;
    }
    picojson::value record;
    picojson::parse(record, song);
    const auto id = static_cast<int>(record.get("id").get<double>());
    const double simulated = record.get("end").get<double>() / 1000.0 + 2.0;
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("velnari-bench-" + std::to_string(::getpid()));
    double peak = 0;
    double wall = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(work);
        std::vector<std::string> argv = {how.program,
                                         "--headless",
                                         "--assets",
                                         PlayAssets::packagedAssets().string() + "/",
                                         "--data",
                                         (work / "data").string() + "/",
                                         "--autoplay",
                                         "--play",
                                         std::to_string(id) + ":" + std::to_string(difficulty)};
        if (how.screenshots) {
            argv.insert(argv.end(), {"--screenshots", (work / "shots").string() + "/"});
        }
        std::vector<std::string> environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
        if (how.everyFrame) {
            environment.emplace_back("VELNARI_DRAW_EVERY_FRAME=1");
        }
        const benchsupport::ProcessRun run = benchsupport::runProcess(argv, environment);
        if (run.status != 0) {
            state.SkipWithError("velnari did not finish the play");
            break;
        }
        peak = std::max(peak, run.peakMegabytes);
        wall += run.seconds;
        state.SetIterationTime(run.seconds);
    }
    std::filesystem::remove_all(work);
    state.counters["simulatedSecondsPerSecond"] =
        wall > 0 ? simulated * static_cast<double>(state.iterations()) / wall : 0;
    state.counters["peakMB"] = peak;
}

void BM_ProgramAutoplay(benchmark::State& state) {
    wholeProgramAutoplay(state, {});
}
BENCHMARK(BM_ProgramAutoplay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ProgramAutoplayWithScreenshots(benchmark::State& state) {
    wholeProgramAutoplay(state, {.screenshots = true});
}
BENCHMARK(BM_ProgramAutoplayWithScreenshots)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The baseline: every frame rasterised (Mesa's software OpenGL), as before.
void BM_ProgramAutoplayEveryFrameDrawn(benchmark::State& state) {
    wholeProgramAutoplay(state, {.screenshots = true, .everyFrame = true});
}
BENCHMARK(BM_ProgramAutoplayEveryFrameDrawn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Song 1 on Hard, this build and, where one is named, the baseline build, with medians of
// repeated runs: the machine may be shared, and a single run of 0.1 s is noisy.
void BM_ProgramAutoplaySong1Hard(benchmark::State& state) {
    wholeProgramAutoplay(state, {.longest = false});
}
BENCHMARK(BM_ProgramAutoplaySong1Hard)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_BaselineProgramAutoplaySong1Hard(benchmark::State& state) {
    if (!benchsupport::baselineProgram()) {
        state.SkipWithError("VELNARI_BASELINE_PROGRAM names no baseline build");
        return;
    }
    wholeProgramAutoplay(state, {.program = benchsupport::baselineProgram(), .longest = false});
}
BENCHMARK(BM_BaselineProgramAutoplaySong1Hard)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_BaselineProgramAutoplayWithScreenshots(benchmark::State& state) {
    if (!benchsupport::baselineProgram()) {
        state.SkipWithError("VELNARI_BASELINE_PROGRAM names no baseline build");
        return;
    }
    wholeProgramAutoplay(state, {.program = benchsupport::baselineProgram(), .screenshots = true});
}
BENCHMARK(BM_BaselineProgramAutoplayWithScreenshots)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
