// A window at rest: the velnari program in a real window on an X server of its own (Xvfb),
// nothing touched, and the share of a core it uses meanwhile (its processor time over the wall
// time of 6 s, after 5 s to settle).
//
// On the title without a game server the title stands still under its retry dialog; with one
// (velnari-server on loopback) only "Tap to Enter" fades in and out. On the song list the demo
// has been played first (the whole way to a play's result and back, about two and a half
// minutes), and the window rests on the song list it ends on.
//
// Each is measured for this build and, side by side in the same run, for this build drawing
// every frame whole (VELNARI_DRAW_WHOLE_FRAMES=1) and, where VELNARI_BASELINE_PROGRAM names one,
// another build (one from before a change). Skipped where there is no Xvfb.
//
//   VELNARI_BASELINE_PROGRAM=/path/to/old/velnari build/bench/play/rest_bench
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../support/ProcessRun.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kSettle = std::chrono::seconds(5);
constexpr auto kMeasured = std::chrono::seconds(6);
// The demo's stages give up after four minutes each; the whole demo takes less than this.
constexpr auto kDemoAtMost = std::chrono::minutes(6);
constexpr const char* kDemoOver = "velnari: demo over";

// Processor time of a process so far, in seconds; < 0 when it has gone.
double processorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t end = text.rfind(')');
    if (end == std::string::npos) {
        return -1;
    }
    // After the command's closing parenthesis: state, then fields 4 on; utime and stime are 14, 15.
    std::vector<std::string> fields;
    size_t at = end + 2;
    while (at < text.size() && fields.size() < 13) {
        const size_t space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        at = space == std::string::npos ? text.size() : space + 1;
    }
    if (fields.size() < 13 || fields[0] == "Z") {
        return -1;
    }
    const double ticks = std::stod(fields[11]) + std::stod(fields[12]);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void stop(pid_t pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

struct Rest {
    std::string program;
    std::string renderer;
    bool server = false;
    bool demo = false;   // the demo first, then the song list it ends on
    bool whole = false;  // every frame drawn whole
};

// "" when none is named.
std::string baseline() {
    const char* path = benchsupport::baselineProgram();
    return path ? path : "";
}

bool contains(const fs::path& file, const std::string& text) {
    std::ifstream in(file);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    return all.find(text) != std::string::npos;
}

// Waits for the demo to end on the song list; false when the game ends or it takes too long.
bool demoOver(pid_t game, const fs::path& errors) {
    const auto giveUp = std::chrono::steady_clock::now() + kDemoAtMost;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (contains(errors, kDemoOver)) {
            return true;
        }
        if (processorSeconds(game) < 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
}

// The share of a core the game uses at rest; < 0 when it could not be measured. `slot` keeps
// the displays, ports and folders of runs side by side apart.
double shareAtRest(const Rest& how, int slot) {
    const int place = static_cast<int>(::getpid() % 100) * 4 + slot;
    const fs::path work = fs::temp_directory_path() / ("velnari-rest-" + std::to_string(place));
    const std::string display = ":" + std::to_string(100 + place);
    const std::string port = std::to_string(20000 + place);
    fs::remove_all(work);
    fs::create_directories(work);
    const pid_t x = benchsupport::startProcess(
        {"/usr/bin/Xvfb", display, "-screen", "0", "800x1000x24", "-nolisten", "tcp"}, {});
    const pid_t server =
        how.server ? benchsupport::startProcess({VELNARI_SERVER_PROGRAM, "--listen", "127.0.0.1:" + port,
                                                 "--data", (work / "server").string() + "/"},
                                                {})
                   : -1;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<std::string> argv = {how.program,
                                     "--data",
                                     (work / "data").string() + "/",
                                     "--assets",
                                     VELNARI_PACKAGED_ASSETS "/",
                                     "--server",
                                     "http://127.0.0.1:" + (how.server ? port : std::string("9")) + "/"};
    if (how.demo) {
        argv.emplace_back("--demo");
    }
    std::vector<std::string> environment = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy",
                                            "VELNARI_RENDERER=" + how.renderer, "SDL_VIDEODRIVER=x11"};
    if (how.whole) {
        environment.emplace_back("VELNARI_DRAW_WHOLE_FRAMES=1");
    }
    const fs::path errors = work / "errors.txt";
    const pid_t game = benchsupport::startProcess(argv, environment, errors.string());
    double share = -1;
    if (!how.demo || demoOver(game, errors)) {
        std::this_thread::sleep_for(kSettle);
        const double before = processorSeconds(game);
        std::this_thread::sleep_for(kMeasured);
        const double after = processorSeconds(game);
        if (before >= 0 && after >= 0) {
            share = (after - before) / std::chrono::duration<double>(kMeasured).count();
        }
    }
    stop(game);
    stop(server);
    stop(x);
    fs::remove_all(work);
    return share;
}

// This build, this build drawing every frame whole, and the baseline where one is named, at rest
// side by side: their shares of a core as counters.
void restSideBySide(benchmark::State& state, Rest how) {
    if (!fs::exists("/usr/bin/Xvfb")) {
        state.SkipWithError("no Xvfb");
        return;
    }
    std::vector<std::pair<std::string, Rest>> subjects;
    subjects.emplace_back("coreShare", how);
    Rest whole = how;
    whole.whole = true;
    subjects.emplace_back("coreShareWhole", whole);
    if (!baseline().empty()) {
        Rest old = how;
        old.program = baseline();
        subjects.emplace_back("coreShareBaseline", old);
    }
    for (auto _ : state) {
        std::vector<std::future<double>> shares;
        for (size_t i = 0; i < subjects.size(); ++i) {
            shares.push_back(
                std::async(std::launch::async, shareAtRest, subjects[i].second, static_cast<int>(i)));
        }
        for (size_t i = 0; i < subjects.size(); ++i) {
            const double share = shares[i].get();
            if (share < 0) {
                state.SkipWithError((subjects[i].first + ": the game did not stay up or get there").c_str());
            }
            state.counters[subjects[i].first] = share;
        }
        state.SetIterationTime(std::chrono::duration<double>(kMeasured).count());
    }
}

void BM_TitleStillSoftware(benchmark::State& state) {
    restSideBySide(state, {VELNARI_PROGRAM, "software"});
}
void BM_TitleStillOpenGL(benchmark::State& state) {
    restSideBySide(state, {VELNARI_PROGRAM, "opengl"});
}
void BM_TitleBlinkingSoftware(benchmark::State& state) {
    restSideBySide(state, {VELNARI_PROGRAM, "software", true});
}
void BM_TitleBlinkingOpenGL(benchmark::State& state) {
    restSideBySide(state, {VELNARI_PROGRAM, "opengl", true});
}
void BM_SongListAfterTheDemoSoftware(benchmark::State& state) {
    restSideBySide(state, {VELNARI_PROGRAM, "software", true, true});
}
BENCHMARK(BM_TitleStillSoftware)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TitleStillOpenGL)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TitleBlinkingSoftware)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TitleBlinkingOpenGL)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SongListAfterTheDemoSoftware)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
