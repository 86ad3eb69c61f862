// A frame of the play field (song 1 on Hard, in its busiest stretch, autoplay) drawn offscreen
// at 640 × 1136 by SDL's software renderer and by its OpenGL renderer (Mesa's llvmpipe here),
// the same scene in the same run, and the frame's own work (moving the notes, judging, the
// background animation's step, walking the scene) with nothing rasterised, which both share.
//
//   build/bench/render/velnari_play_field_bench
//   VELNARI_BENCH_BREAKDOWN=1 SDL_RENDER_BATCHING=0 build/bench/render/velnari_play_field_bench
//       also prints where a frame's drawing goes, by kind of quad (SDL's symbols are stripped,
//       so a profiler sees only addresses inside it)
//
// Each frame is read back by one pixel, so a driver that queues frames is timed to the end of
// the frame. The software renderer's median frame over the OpenGL one's is printed at the end.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "DrawnPlay.h"
#include "engine/Director.h"
#include "engine/Renderer.h"

namespace {

using playtest::DrawnPlay;

constexpr int kSongId = 1;
constexpr int kDifficulty = 3;
constexpr int64_t kFromMs = 30000;
constexpr int kFrames = 600;

std::map<std::string, double> medianMs;

// Counts what a frame hands the renderer, and passes it all on.
class CountingRenderer : public engine::Renderer {
  public:
    explicit CountingRenderer(engine::Renderer& inner) : inner_(inner) {}
    engine::TexturePtr loadTexture(const std::string& path) override { return inner_.loadTexture(path); }
    engine::TexturePtr renderText(const std::string& utf8, const engine::TextStyle& style) override {
        return inner_.renderText(utf8, style);
    }
    void beginFrame(engine::Color4B clear) override { inner_.beginFrame(clear); }
    void drawQuad(const engine::Texture* texture, const engine::QuadVertex (&corners)[4]) override {
        ++quads;
        const float w = std::max({corners[0].position.x, corners[1].position.x, corners[2].position.x,
                                  corners[3].position.x}) -
                        std::min({corners[0].position.x, corners[1].position.x, corners[2].position.x,
                                  corners[3].position.x});
        const float h = std::max({corners[0].position.y, corners[1].position.y, corners[2].position.y,
                                  corners[3].position.y}) -
                        std::min({corners[0].position.y, corners[1].position.y, corners[2].position.y,
                                  corners[3].position.y});
        area += static_cast<double>(w) * h;
        const auto start = std::chrono::steady_clock::now();
        inner_.drawQuad(texture, corners);
        if (breakdown) {
            const bool upright = corners[0].position.y == corners[1].position.y &&
                                 corners[0].position.x == corners[3].position.x;
            char key[400];
            std::snprintf(key, sizeof key, "tex %4dx%-4d %s %4.0fx%-4.0f %s",
                          texture ? texture->pixelWidth() : 0, texture ? texture->pixelHeight() : 0,
                          upright ? "up" : "rot", w, h, corners[0].color.a == 255 ? "opaque" : "translucent");
            Cost& c = costs[key];
            c.ms +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++c.count;
        }
    }
    struct Cost {
        double ms = 0;
        int64_t count = 0;
    };
    std::map<std::string, Cost> costs;
    bool breakdown = false;
    void pushClip(const engine::Rect& designRect) override { inner_.pushClip(designRect); }
    void popClip() override { inner_.popClip(); }
    void endFrame() override { inner_.endFrame(); }

    int64_t quads = 0;
    double area = 0;  // of the quads' bounding boxes, in design units

  private:
    engine::Renderer& inner_;
};

void waitForTheFrame(DrawnPlay& play) {
    SDL_Renderer* r = SDL_GetRenderer(static_cast<SDL_Window*>(play.window().nativeWindow()));
    Uint32 pixel = 0;
    const SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ABGR8888, &pixel, 4);
}

void playFieldFrame(benchmark::State& state, const std::string& kind, bool rasterised) {
    DrawnPlay play(kind, kSongId, kDifficulty);
    if (!play.error().empty()) {
        state.SkipWithError(play.error().c_str());
        return;
    }
    if (!play.runUndrawnTo(kFromMs)) {
        state.SkipWithError("the play ended before the measured stretch");
        return;
    }
    CountingRenderer counting(play.window().renderer());
    engine::Director& director = engine::Director::instance();
    counting.breakdown = std::getenv("VELNARI_BENCH_BREAKDOWN") != nullptr;
    director.setRenderer(&counting);
    director.setFramesRasterised(rasterised);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        play.harness().step();
        waitForTheFrame(play);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    director.setRenderer(&play.window().renderer());
    if (counting.breakdown) {
        std::vector<std::pair<double, std::string>> rows;
        for (const auto& [key, cost] : counting.costs) {
            rows.emplace_back(cost.ms / static_cast<double>(times.size()),
                              key + " x" + std::to_string(cost.count));
        }
        std::sort(rows.rbegin(), rows.rend());
        double total = 0;
        for (const auto& row : rows) {
            total += row.first;
        }
        std::fprintf(stderr, "%8.3f ms/frame in drawQuad\n", total);
        for (size_t i = 0; i < rows.size() && i < 40; ++i) {
            std::fprintf(stderr, "%8.3f ms/frame  %s\n", rows[i].first, rows[i].second.c_str());
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    medianMs[kind + (rasterised ? "" : " undrawn")] = median;
    state.counters["medianMs"] = median;
    state.counters["quadsPerFrame"] = static_cast<double>(counting.quads) / static_cast<double>(times.size());
    state.counters["screensOfArea"] = counting.area / static_cast<double>(times.size()) / (640.0 * 1136.0);
}

void BM_PlayFieldFrameOpenGL(benchmark::State& state) {
    playFieldFrame(state, "opengl", true);
}
void BM_PlayFieldFrameSoftware(benchmark::State& state) {
    playFieldFrame(state, "software", true);
}
void BM_PlayFieldFrameUndrawn(benchmark::State& state) {
    playFieldFrame(state, "software", false);
}

BENCHMARK(BM_PlayFieldFrameOpenGL)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFrames);
BENCHMARK(BM_PlayFieldFrameSoftware)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFrames);
BENCHMARK(BM_PlayFieldFrameUndrawn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFrames);

}  // namespace

int main(int argc, char** argv) {
    // The packaged content of this source tree, unless the caller names another.
    setenv("VELNARI_ASSETS_DIR", VELNARI_PACKAGED_ASSETS, 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (medianMs.count("software") && medianMs.count("opengl") && medianMs["opengl"] > 0) {
        std::printf("software / opengl median frame: %.2f ms / %.2f ms = %.2f\n", medianMs["software"],
                    medianMs["opengl"], medianMs["software"] / medianMs["opengl"]);
    }
    return 0;
}
