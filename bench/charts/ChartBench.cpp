// A chart file converted and loaded into notes ready to play, as the start of a play does it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../support/ProcessRun.h"
#include "ChartTestSupport.h"
#include "charts/Note.h"
#include "play/GameScene.h"
#include "shared/Vornix.h"

namespace {

// A chart of `bars` bars and `notes` notes spread over five lanes (every fifth a hold pair on
// the hold channels), with `tempos` tempo changes on channel 03 and a 3/4 bar every 16 bars.
std::string makeChart(int bars, int notes, int tempos) {
    std::string text = "#TITLE bench\n#BPM 150\n";
    const int perBar = (notes + bars - 1) / bars;
    int left = notes;
    int temposLeft = tempos;
    for (int bar = 1; bar <= bars; ++bar) {
        char head[32];
        const int here = std::min(perBar, left);
        left -= here;
        if (bar % 16 == 0) {
            std::snprintf(head, sizeof head, "#%03d02:0.75\n", bar);
            text += head;
        }
        // Up to 32 slots a lane; notes go round the lanes.
        std::string lanes[5];
        std::string holds[5];
        for (auto& lane : lanes) {
            lane.assign(64, '0');
        }
        for (auto& hold : holds) {
            hold.assign(64, '0');
        }
        for (int i = 0; i < here; ++i) {
            const int lane = i % 5;
            const int slot = (i / 5) % 32;
            std::string& row = (i % 10 >= 8) ? holds[lane] : lanes[lane];
            row[2 * slot + 1] = static_cast<char>('1' + (i % 10 >= 8 ? 0 : i % 5));
        }
        for (int lane = 0; lane < 5; ++lane) {
            std::snprintf(head, sizeof head, "#%03d1%d:", bar, lane + 1);
            text += head + lanes[lane] + "\n";
            std::snprintf(head, sizeof head, "#%03d5%d:", bar, lane + 1);
            text += head + holds[lane] + "\n";
        }
        const int changes = std::min(temposLeft, (tempos + bars - 1) / bars);
        temposLeft -= changes;
        if (changes > 0) {
            std::snprintf(head, sizeof head, "#%03d03:", bar);
            text += head;
            for (int c = 0; c < changes; ++c) {
                text += (c % 2 == 0) ? "96" : "A0";
            }
            text += "\n";
        }
    }
    return text;
}

class ChartFile {
  public:
    explicit ChartFile(const std::string& text)
        : path_(std::filesystem::temp_directory_path() /
                ("velnari-bench-" + Vornix::createRandomString(8) + ".bms")) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~ChartFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

void loadChart(benchmark::State& state, int bars, int notes, int tempos) {
    charttest::PictureScope scope;
    const ChartFile file(makeChart(bars, notes, tempos));
    size_t made = 0;
    for (auto _ : state) {
        BridgeData::sharedData()->getCurrentResult().noteCount = 0;
        engine::RefPtr<GameScene> scene(GameScene::create());
        scene->load(file.path().c_str());
        made = scene->noteList.size();
        benchmark::DoNotOptimize(made);
        state.PauseTiming();
        scene.reset();
        engine::AutoreleasePool::instance().drain();
        state.ResumeTiming();
    }
    if (made != static_cast<size_t>(notes)) {
        state.SkipWithError("the chart did not load every note");
    }
    state.counters["notes"] = static_cast<double>(made);
    state.counters["per_note"] =
        benchmark::Counter(static_cast<double>(made),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LargeChart(benchmark::State& state) {
    loadChart(state, 256, 10000, 500);
}
void BM_TypicalChart(benchmark::State& state) {
    loadChart(state, 100, 1500, 4);
}
// The same tempo map at growing note counts: the time per note stays flat.
void BM_NotesScaling(benchmark::State& state) {
    loadChart(state, 256, static_cast<int>(state.range(0)), 100);
}

// The floor a load is measured against: one read of the file and one pass over its data lines,
// reading every object as the converter reads it (two hexadecimal digits), nothing made of them.
void BM_OnePassReadOfTheLargeChart(benchmark::State& state) {
    const ChartFile file(makeChart(256, 10000, 500));
    int64_t objects = 0;
    for (auto _ : state) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        objects = 0;
        size_t begin = 0;
        while (begin < text.size()) {
            size_t end = text.find('\n', begin);
            end = end == std::string::npos ? text.size() : end;
            const std::string_view line(text.data() + begin, end - begin);
            const size_t colon = line.find(':');
            if (line.size() > 6 && line[0] == '#' && colon == 6) {
                for (size_t k = colon + 1; k + 1 < line.size(); k += 2) {
                    objects += (line[k] != '0' || line[k + 1] != '0') ? 1 : 0;
                }
            }
            begin = end + 1;
        }
        benchmark::DoNotOptimize(objects);
    }
    state.counters["objects"] = static_cast<double>(objects);
}

// The whole chart tool, as a chart author runs it: start-up, the load, the checks and the JSON.
void BM_InspectProgramOfTheLargeChart(benchmark::State& state) {
    const ChartFile file(makeChart(256, 10000, 500));
    for (auto _ : state) {
        const benchsupport::ProcessRun run =
            benchsupport::runProcess({VELNARI_CHART_TOOL, "inspect", file.path()}, {});
        if (run.status != 0) {
            state.SkipWithError("velnari-chart inspect failed");
            break;
        }
        state.SetIterationTime(run.seconds);
        state.counters["peakMB"] = run.peakMegabytes;
    }
}

// A program on the PATH, or "" when there is none.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string full = dir + "/" + name;
        if (!dir.empty() && ::access(full.c_str(), X_OK) == 0) {
            return full;
        }
    }
    return {};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The same job done by a JavaScript BMS library ("bms" from npm, installed for this run only into
// a temporary folder, with javascript-baseline.js beside it), paired run for run with the chart
// tool: the time is the library's, the counters are both medians and how many times faster the
// chart tool is. Skipped where node or npm is missing or the library cannot be installed.
void BM_InspectAgainstTheJavaScriptLibrary(benchmark::State& state) {
    const std::string node = onPath("node"), npm = onPath("npm");
    if (node.empty() || npm.empty()) {
        state.SkipWithError(
            "node and npm are not installed: no JavaScript baseline (apt-get install nodejs npm)");
        return;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velnari-bench-bms-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(VELNARI_BENCH_SOURCE_DIR "/charts/javascript-baseline.js",
                               dir / "javascript-baseline.js");
    const benchsupport::ProcessRun install = benchsupport::runProcess(
        {npm, "install", "--prefix", dir.string(), "--no-audit", "--no-fund", "--silent", "bms@51.0.0"}, {});
    if (install.status != 0) {
        std::filesystem::remove_all(dir);
        state.SkipWithError("npm could not install the bms library: no JavaScript baseline");
        return;
    }
    const ChartFile file(makeChart(256, 10000, 500));
    const std::string script = (dir / "javascript-baseline.js").string();
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const benchsupport::ProcessRun tool =
            benchsupport::runProcess({VELNARI_CHART_TOOL, "inspect", file.path()}, {});
        const benchsupport::ProcessRun js = benchsupport::runProcess({node, script, file.path()}, {});
        if (tool.status != 0 || js.status != 0) {
            state.SkipWithError(tool.status != 0 ? "velnari-chart inspect failed" : "the bms library failed");
            break;
        }
        ours.push_back(tool.seconds * 1000);
        theirs.push_back(js.seconds * 1000);
        state.SetIterationTime(js.seconds);
    }
    std::filesystem::remove_all(dir);
    state.counters["velnariChartMs"] = median(ours);
    state.counters["bmsLibraryMs"] = median(theirs);
    state.counters["timesFaster"] = median(ours) > 0 ? median(theirs) / median(ours) : 0;
}

}  // namespace

BENCHMARK(BM_InspectAgainstTheJavaScriptLibrary)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK(BM_OnePassReadOfTheLargeChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectProgramOfTheLargeChart)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LargeChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypicalChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesScaling)->RangeMultiplier(2)->Range(1250, 10000)->Unit(benchmark::kMillisecond);
