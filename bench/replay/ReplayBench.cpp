// Re-simulating a replay: the autoplay of the longest packaged Hard chart, recorded by the game
// itself, played again by the play core on the chart's notes (the core alone), the same from the
// replay's and the chart's bytes (what velnari-replay does: read, check, load the chart, play),
// beside reading and decoding the replay alone, the floor under any re-simulation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <picojson.h>

#include "PlayFixture.h"
#include "PlayHarness.h"
#include "ReplayTool.h"
#include "charts/PlayChart.h"
#include "replay/ReplayReader.h"
#include "replay/ReplaySimulation.h"
#include "shared/BridgeData.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The packaged Hard chart whose last note comes latest, and an autoplay replay of it.
struct Recorded {
    std::string chartName;
    std::string chart;
    std::string replay;
    Replay decoded;
    PlayChart notes;

    Recorded() {
        const fs::path assets = playtest::PlayAssets::packagedAssets();
        // The harness's renderer takes any picture, which the notes that a chart load makes need.
        playtest::PlayHarness harness(assets);
        picojson::value root;
        picojson::parse(root, read(assets / "catalogue.json"));
        double latest = -1;
        std::string song;
        for (const picojson::value& record : root.get("songs").get<picojson::array>()) {
            const auto id = static_cast<int>(record.get("id").get<double>());
            const fs::path file = assets / "note" / (std::to_string(id) + "-3.bms");
            if (!fs::exists(file)) {
                continue;
            }
            const std::string text = read(file);
            PlayChart loaded = PlayChart::load(text, id, std::stof(record.get("bpm").to_str()), 0, 0);
            if (loaded.notes.empty()) {
                continue;
            }
            const double end = loaded.tempo.timeFromCount(loaded.notes.back().count);
            if (end > latest) {
                latest = end;
                chartName = file.filename().string();
                chart = text;
                song = record.serialize();
            }
        }
        harness.open(song, 3, playtest::PlayHarness::Fingers::Autoplay);
        harness.runToResult();
        replay = BridgeData::sharedData()->getPlayReplay();
        ReplayRead read = ReplayReader::read(replay);
        if (!read.replay) {
            std::fprintf(stderr, "replay_bench: no replay of %s: %s\n", chartName.c_str(),
                         read.error.c_str());
            std::abort();
        }
        decoded = std::move(*read.replay);
        const ReplayHeader& h = decoded.header;
        notes = PlayChart::load(chart, h.songId, h.recordBpm, h.noteOffset, h.noteSpeed);
    }
};

const Recorded& recorded() {
    static const Recorded r;
    return r;
}

void label(benchmark::State& state, const Recorded& r) {
    state.SetLabel(r.chartName + ": " + std::to_string(r.decoded.frames.size()) + " frames, " +
                   std::to_string(r.notes.notes.size()) + " notes, " + std::to_string(r.replay.size()) +
                   " bytes");
}

void BM_ResimulateWithTheCore(benchmark::State& state) {
    const Recorded& r = recorded();
    for (auto _ : state) {
        ReplaySimulation::Outcome outcome = ReplaySimulation::run(r.decoded, r.notes.notes, r.notes.tempo);
        benchmark::DoNotOptimize(outcome);
    }
    label(state, r);
}
BENCHMARK(BM_ResimulateWithTheCore)->Unit(benchmark::kMicrosecond);

void BM_ResimulateFromTheFiles(benchmark::State& state) {
    const Recorded& r = recorded();
    for (auto _ : state) {
        ReplaySimulation::Outcome outcome = ReplayTool::simulate(r.replay, r.chart);
        benchmark::DoNotOptimize(outcome);
        if (!outcome.result) {
            state.SkipWithError(outcome.error.c_str());
            break;
        }
    }
    label(state, r);
}
BENCHMARK(BM_ResimulateFromTheFiles)->Unit(benchmark::kMicrosecond);

void BM_DecodeOnly(benchmark::State& state) {
    const Recorded& r = recorded();
    for (auto _ : state) {
        ReplayRead read = ReplayReader::read(r.replay);
        benchmark::DoNotOptimize(read);
    }
    label(state, r);
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
