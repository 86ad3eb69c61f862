// Start-up to the first drawn frame of a play: the velnari program, headless, from its start to
// the first picture of song 1 on Hard (`--play 1:3`). A headless run rasterises only the frames
// it captures, so its first drawn frame is its first screenshot, taken one second of game time
// after the play screen opens (60 fixed steps that visit the scene without rasterising it, about
// 0.1 ms each). The whole process is timed: loading the program and its libraries, SDL, the
// renderer, the sound system and its banks, the chart, the screen, that frame and its PNG.
//
//   build/bench/play/startup_bench
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../support/ProcessRun.h"
#include "PlayFixture.h"

namespace {

namespace fs = std::filesystem;
using playtest::PlayAssets;

// Seconds from the start of the program to the first screenshot of the play; < 0 when none came.
double firstFrameSeconds(const std::string& renderer, const fs::path& work) {
    fs::remove_all(work);
    fs::create_directories(work / "data");
    const fs::path first = work / "shots" / "01-GameScene.png";
    const std::vector<std::string> argv = {VELNARI_PROGRAM,
                                           "--headless",
                                           "--assets",
                                           PlayAssets::packagedAssets().string() + "/",
                                           "--data",
                                           (work / "data").string() + "/",
                                           "--screenshots",
                                           (work / "shots").string() + "/",
                                           "--autoplay",
                                           "--play",
                                           "1:3"};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = benchsupport::startProcess(
        argv, {"VELNARI_RENDERER=" + renderer, "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    if (pid < 0) {
        return -1;
    }
    double seconds = -1;
    // The screenshot is written beside and renamed into place: once it is there it is whole.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        if (fs::exists(first)) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return -1;  // ended without a picture
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return seconds;
}

void startUp(benchmark::State& state, const std::string& renderer) {
    if (!fs::exists(PlayAssets::packagedAssets() / "catalogue.json")) {
        state.SkipWithError("the packaged content is not built");
        return;
    }
    const fs::path work = fs::temp_directory_path() / ("velnari-startup-" + std::to_string(::getpid()));
    for (auto _ : state) {
        const double seconds = firstFrameSeconds(renderer, work);
        if (seconds < 0) {
            state.SkipWithError("the play showed no frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
    fs::remove_all(work);
}

void BM_StartUpToTheFirstFrameOpenGL(benchmark::State& state) {
    startUp(state, "opengl");
}
void BM_StartUpToTheFirstFrameSoftware(benchmark::State& state) {
    startUp(state, "software");
}
BENCHMARK(BM_StartUpToTheFirstFrameOpenGL)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartUpToTheFirstFrameSoftware)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    setenv("VELNARI_ASSETS_DIR", VELNARI_PACKAGED_ASSETS, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
