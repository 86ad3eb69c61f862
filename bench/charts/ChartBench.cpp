// A chart file converted and loaded into notes ready to play, as the start of a play does it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../support/ProcessRun.h"
#include "ChartTestSupport.h"
#include "charts/BmsConverter.h"
#include "charts/ChartLoader.h"
#include "charts/Note.h"
#include "play/GameScene.h"
#include "rules/PlayCore.h"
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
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
        made = scene->chartNotes().size();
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

// The floor of earlier measurements, kept to compare with them: the file read through a stream a
// character at a time into a text that grows as it goes, then one pass over its data lines reading
// every object as the converter reads it (two hexadecimal digits), nothing made of them.
void BM_StreamedReadOfTheLargeChart(benchmark::State& state) {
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

// What a plain read finds: its lines, its data lines' objects, and a sum over every object's value,
// bar and channel, so that none of the reading can be left out.
struct PlainRead {
    int64_t lines = 0;
    int64_t objects = 0;
    int64_t sum = 0;
};

// Each byte as a hexadecimal digit, or -1.
constexpr std::array<int8_t, 256> kHexDigits = [] {
    std::array<int8_t, 256> digits{};
    for (int c = 0; c < 256; ++c) {
        digits[static_cast<size_t>(c)] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                                    : -1);
    }
    return digits;
}();

// The least any chart loader must do with a file: read it into memory in one go (one buffer of the
// file's size), then walk it once, splitting its lines and each data line's fields (#bbbcc:objects)
// as views into that buffer and reading every object's two hexadecimal digits. Nothing is
// allocated for a line or an object; every byte is looked at.
PlainRead plainOnePassRead(const std::string& path) {
    PlainRead read;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return read;
    }
    std::string buffer(static_cast<size_t>(info.st_size), '\0');
    size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n <= 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    const std::string_view text(buffer.data(), filled);
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = begin;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        const std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty()) {
            continue;
        }
        ++read.lines;
        if (line.size() <= 7 || line[0] != '#' || line[6] != ':') {
            continue;
        }
        const std::string_view bar = line.substr(1, 3);
        const std::string_view channel = line.substr(4, 2);
        const std::string_view objects = line.substr(7);
        const int64_t where = (bar[0] - '0') * 100000 + (bar[1] - '0') * 10000 + (bar[2] - '0') * 1000 +
                              (channel[0] - '0') * 10 + (channel[1] - '0');
        for (size_t k = 0; k + 1 < objects.size(); k += 2) {
            const int value = kHexDigits[static_cast<unsigned char>(objects[k])] * 16 +
                              kHexDigits[static_cast<unsigned char>(objects[k + 1])];
            if (value != 0) {
                ++read.objects;
                read.sum += value + where;
            }
        }
    }
    return read;
}

void BM_PlainOnePassReadOfTheLargeChart(benchmark::State& state) {
    const ChartFile file(makeChart(256, 10000, 500));
    PlainRead read;
    for (auto _ : state) {
        read = plainOnePassRead(file.path());
        benchmark::DoNotOptimize(read);
    }
    state.counters["objects"] = static_cast<double>(read.objects);
}

// This thread's processor time in seconds (its page faults included): a machine busy with other
// work slows the thread's wall time, not this.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The pages this thread has touched for the first time so far (minor page faults).
double threadPageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt);
}

// A chart as a play holds it from its first frame on: its loader and the play core.
struct PlayedChart {
    ChartLoader loader;
    PlayCore core;
};

// The chart load of a play: the file read, converted and planned by the play's own loader (no
// sprite is made until a note comes into view), and its notes handed to the play core. What it
// loads is kept, as a play keeps it, for the caller to drop.
std::unique_ptr<PlayedChart> loadChartForPlay(const std::string& path) {
    std::string text, reason;
    Vornix::readChartFile(path, text, reason);
    BridgeData::sharedData()->getCurrentResult().noteCount = 0;
    auto chart = std::make_unique<PlayedChart>();
    ChartLoader& loader = chart->loader;
    loader.recordBpm = 150;
    loader.getCountFromTime(0);
    BmsConverter bms(1);
    if (bms.convert(text)) {
        loader.chartRows = std::move(bms.chartRows);
        loader.plistContein();
    }
    chart->core.loadChart(loader.playNotes(), loader.playTempo());
    return chart;
}

// The chart load paired, run for run, with the plain one-pass read of the same file; and beside
// them what the play screen does before its first frame (GameScene::load, which also takes the
// replay's SHA-256 of the file, and the play core). Each is timed in the thread's processor time;
// the time is the chart load's, the counters medians, how many times the floor each takes, and the
// pages the chart load touches for the first time (each a page fault, a good part of its time).
void BM_ChartLoadAgainstThePlainRead(benchmark::State& state) {
    charttest::PictureScope scope;
    const ChartFile file(makeChart(256, 10000, 500));
    std::vector<double> floors, loads, plays, faults;
    size_t notes = 0, played = 0;
    for (auto _ : state) {
        // Each step starts from a heap that has handed its free memory back, so that each touches
        // fresh pages, as the first play of a run does: what is left of an earlier step would
        // otherwise spare the next its page faults, more or less by chance.
        ::malloc_trim(0);
        double start = threadSeconds();
        const PlainRead read = plainOnePassRead(file.path());
        benchmark::DoNotOptimize(read);
        floors.push_back(threadSeconds() - start);

        ::malloc_trim(0);
        const double faultsBefore = threadPageFaults();
        start = threadSeconds();
        std::unique_ptr<PlayedChart> chart = loadChartForPlay(file.path());
        loads.push_back(threadSeconds() - start);
        faults.push_back(threadPageFaults() - faultsBefore);
        state.SetIterationTime(loads.back());
        notes = chart->core.notes().size();
        chart.reset();

        engine::RefPtr<GameScene> scene(GameScene::create());
        BridgeData::sharedData()->getCurrentResult().noteCount = 0;
        ::malloc_trim(0);
        start = threadSeconds();
        scene->load(file.path().c_str());
        PlayCore core;
        core.loadChart(scene->playNotes(), scene->playTempo());
        plays.push_back(threadSeconds() - start);
        played = core.notes().size();
        scene.reset();
        engine::AutoreleasePool::instance().drain();
    }
    if (notes != 10000 || played != 10000) {
        state.SkipWithError("the chart did not load every note");
    }
    const double floor = median(floors);
    state.counters["floorMs"] = floor * 1000;
    state.counters["loadMs"] = median(loads) * 1000;
    state.counters["playLoadMs"] = median(plays) * 1000;
    state.counters["loadPageFaults"] = median(faults);
    state.counters["timesTheFloor"] = floor > 0 ? median(loads) / floor : 0;
    state.counters["playTimesTheFloor"] = floor > 0 ? median(plays) / floor : 0;
}

// The sprites of the notes, made as each comes into view: every note of the large chart shown,
// and the time for each (a frame at 60 fps has 16.7 ms, and even a dense chart brings only a few
// notes into view in one).
void BM_NoteSpritesMadeAsTheyComeIntoView(benchmark::State& state) {
    charttest::PictureScope scope;
    const ChartFile file(makeChart(256, 10000, 500));
    size_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BridgeData::sharedData()->getCurrentResult().noteCount = 0;
        engine::RefPtr<GameScene> scene(GameScene::create());
        scene->load(file.path().c_str());
        state.ResumeTiming();
        for (size_t i = 0; i < scene->chartNotes().size(); ++i) {
            benchmark::DoNotOptimize(scene->showNote(i));
        }
        made = scene->notesMade();
        state.PauseTiming();
        scene.reset();
        engine::AutoreleasePool::instance().drain();
        state.ResumeTiming();
    }
    if (made != 10000) {
        state.SkipWithError("a note's sprite could not be made");
    }
    state.counters["per_note"] =
        benchmark::Counter(static_cast<double>(made),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
BENCHMARK(BM_StreamedReadOfTheLargeChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOnePassReadOfTheLargeChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartLoadAgainstThePlainRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_InspectProgramOfTheLargeChart)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LargeChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteSpritesMadeAsTheyComeIntoView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypicalChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesScaling)->RangeMultiplier(2)->Range(1250, 10000)->Unit(benchmark::kMillisecond);
