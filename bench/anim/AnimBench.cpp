// What the play field's background costs: reading the packaged file once, and one frame of the
// player (advance and draw of its 22 parts) every frame of a play.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/AnimationData.h"
#include "anim/Player.h"
#include "anim/ResourceManager.h"
#include "engine/NullRenderer.h"

namespace {

// Times two costs of the packaged background separately: parsing its text, and advancing and
// drawing a player. Both benchmarks get the text from one helper before their timed loops, so disk
// access stays out of the figures. The player draws into a renderer that just counts quads.
std::string packagedBackground() {
    std::ifstream in(std::string(VELNARI_BENCH_SOURCE_DIR) + "/assets/game/bg/bg.ssbp");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CountingRenderer : public engine::NullRenderer {
  public:
    void drawQuad(const engine::Texture*, const engine::QuadVertex (&corners)[4]) override {
        // The comparison adds 1 or 0, judging a quad by its first corner's alpha alone.
        quads += corners[0].color.a > 0;
    }
    long quads = 0;
};

void ParsePackagedBackground(benchmark::State& state) {
    const std::string text = packagedBackground();
    for (auto _ : state) {
        // Starts empty on each pass, so problems from earlier parses never pile up.
        std::vector<anim::Problem> problems;
        auto file = anim::parseAnimationText(text, problems);
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParsePackagedBackground)->Unit(benchmark::kMillisecond);

void PlayerFrame(benchmark::State& state) {
    anim::ResourceManager::instance().addDataFromText(packagedBackground());
    anim::Player* player = new anim::Player();
    player->init();
    player->setData("bg");
    player->play("normal/1", 0, 0);
    const bool blending = state.range(0) != 0;
    CountingRenderer renderer;
    engine::DrawState draw;
    draw.world = engine::AffineTransform{1, 0, 0, 1, 320, 568};
    int n = 0;
    for (auto _ : state) {
        // With argument 0, the short circuit leaves n at 0 and the first animation keeps playing.
        if (blending && n++ % 30 == 0) {
            // n is already incremented here: 1 gives "normal/2", 31 gives "normal/8", 61 gives
            // "normal/2" again. Passing the current frame number hands over the playback position.
            player->play("normal/" + std::to_string(1 + n % 12), 0, player->getFrameNo());
        }
        player->update(1.0f / 60);
        player->draw(renderer, draw);
    }
    benchmark::DoNotOptimize(renderer.quads);
    player->release();
}
BENCHMARK(PlayerFrame)->Arg(0)->Arg(1);

}  // namespace
