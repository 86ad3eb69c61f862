// A window at rest on the title: the velnari program in a real window on an X server of its own
// (Xvfb), nothing touched, and the share of a core it uses meanwhile (its processor time over the
// wall time of 6 s, after 5 s to settle). Without a game server the title stands still under its
// retry dialog; with one (velnari-server on loopback) only "Tap to Enter" fades in and out. With
// SDL's software renderer and with OpenGL (Mesa's llvmpipe here), for this build and, where
// VELNARI_BASELINE_PROGRAM names one, another build (one from before a change) in the same run.
// Skipped where there is no Xvfb.
//
//   build/bench/play/rest_bench
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/ProcessRun.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kSettle = std::chrono::seconds(5);
constexpr auto kMeasured = std::chrono::seconds(6);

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
    if (fields.size() < 13) {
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
};

// "" when none is named.
std::string baseline() {
    const char* path = benchsupport::baselineProgram();
    return path ? path : "";
}

void restOnTheTitle(benchmark::State& state, const Rest& how) {
    if (how.program.empty()) {
        state.SkipWithError("VELNARI_BASELINE_PROGRAM names no baseline build");
        return;
    }
    if (!fs::exists("/usr/bin/Xvfb")) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const fs::path work = fs::temp_directory_path() / ("velnari-rest-" + std::to_string(::getpid()));
    const std::string display = ":" + std::to_string(100 + ::getpid() % 400);
    const std::string port = std::to_string(20000 + ::getpid() % 20000);
    double share = 0;
    for (auto _ : state) {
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
        ::unsetenv("SDL_VIDEODRIVER");
        const pid_t game = benchsupport::startProcess(
            {how.program, "--data", (work / "data").string() + "/", "--assets", VELNARI_PACKAGED_ASSETS "/",
             "--server", "http://127.0.0.1:" + (how.server ? port : std::string("9")) + "/"},
            {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "VELNARI_RENDERER=" + how.renderer});
        std::this_thread::sleep_for(kSettle);
        const double before = processorSeconds(game);
        std::this_thread::sleep_for(kMeasured);
        const double after = processorSeconds(game);
        stop(game);
        stop(server);
        stop(x);
        if (before < 0 || after < 0) {
            state.SkipWithError("the game did not stay up");
            break;
        }
        share = (after - before) / std::chrono::duration<double>(kMeasured).count();
        state.SetIterationTime(std::chrono::duration<double>(kMeasured).count());
    }
    fs::remove_all(work);
    state.counters["coreShare"] = share;
}

void BM_TitleStillSoftware(benchmark::State& state) {
    restOnTheTitle(state, {VELNARI_PROGRAM, "software", false});
}
void BM_TitleStillOpenGL(benchmark::State& state) {
    restOnTheTitle(state, {VELNARI_PROGRAM, "opengl", false});
}
void BM_TitleBlinkingSoftware(benchmark::State& state) {
    restOnTheTitle(state, {VELNARI_PROGRAM, "software", true});
}
void BM_BaselineTitleStillSoftware(benchmark::State& state) {
    restOnTheTitle(state, {baseline(), "software", false});
}
void BM_BaselineTitleStillOpenGL(benchmark::State& state) {
    restOnTheTitle(state, {baseline(), "opengl", false});
}
void BM_BaselineTitleBlinkingSoftware(benchmark::State& state) {
    restOnTheTitle(state, {baseline(), "software", true});
}
BENCHMARK(BM_TitleStillSoftware)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BaselineTitleStillSoftware)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TitleStillOpenGL)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BaselineTitleStillOpenGL)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TitleBlinkingSoftware)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BaselineTitleBlinkingSoftware)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
