// The engine's cost of drawing a play field: 600 sprites, 40 labels and 12 progress bars, moved
// every frame, drawn offscreen through the engine, against a bare SDL loop that draws the same
// pictures at the same places with the same renderer in the same run.
//
//   SDL_VIDEODRIVER=offscreen build/bench/render/velnari_render_bench [--renderer=software]
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "sdl/Window.h"

namespace {

constexpr int kSprites = 600;
constexpr int kLabels = 40;
constexpr int kBars = 12;
constexpr float kWidth = 640;
constexpr float kHeight = 1136;
constexpr const char* kFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::string rendererKind = "";  // "" : OpenGL where it can be had

// Paths only: each loop loads the files itself. `dir` ends in a slash because file names are
// simply appended to it.
struct Pictures {
    std::string dir;
    std::vector<std::string> notes;  // four note pictures, 96 × 40 with soft edges
    std::string bar;                 // 400 × 16
};

std::string writePicture(const std::string& path, int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Alpha rises over the four pixels nearest each edge: at distance 0, 1, 2 and 3 it is
            // 0, 63, 127 and 191, and from 4 inwards 255.
            const float edge = std::min({x, y, w - 1 - x, h - 1 - y}) / 4.0f;
            const auto a = static_cast<Uint8>(255 * std::min(1.0f, edge));
            // The pitch is in bytes and may include padding, so the row step is pitch / 4 pixels,
            // not w.
            px[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, r, g, b, a);
        }
    }
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

Pictures makePictures() {
    Pictures p;
    // The process id keeps runs at the same time out of each other's directory, which the fixture
    // deletes when it is destroyed.
    p.dir =
        (std::filesystem::temp_directory_path() / ("velnari-bench-" + std::to_string(::getpid()))).string() +
        "/";
    std::filesystem::create_directories(p.dir);
    const Uint8 colours[4][3] = {{255, 80, 80}, {80, 200, 255}, {255, 220, 60}, {120, 255, 120}};
    for (int i = 0; i < 4; ++i) {
        p.notes.push_back(writePicture(p.dir + "note" + std::to_string(i) + ".png", 96, 40, colours[i][0],
                                       colours[i][1], colours[i][2]));
    }
    p.bar = writePicture(p.dir + "bar.png", 400, 16, 255, 255, 255);
    return p;
}

// Where sprite i is in frame f: five lanes, scrolling down and wrapping.
engine::Vec2 notePosition(int i, int frame) {
    const float lane = static_cast<float>(i % 5);
    // y is the centre measured from the top, from -40 to just under 1176, so a 40-high note is
    // wholly off the screen when it wraps. Sprite 7 in frame 10: lane 2, 259 + 90 - 40 = 309.
    const float y =
        std::fmod(static_cast<float>(i) * 37.0f + static_cast<float>(frame) * 9.0f, kHeight + 80) - 40;
    // Flipped to the engine's upward y: the same sprite is returned as (320, 827).
    return {80 + lane * 120, kHeight - y};
}

std::string labelText(int i) {
    // Odd labels each have a text of their own; the even ones all share one.
    return i % 2 ? "PERFECT " + std::to_string(i) : "スコア 0123456";
}

float barPercent(int i, int frame) {
    // Whole percentages from 0 to 100, both included: bar 11 in frame 30 is 107 % 101 = 6.
    return static_cast<float>((i * 7 + frame) % 101);
}

// The one window and set of pictures both benchmarks use, so that they draw with the same
// renderer. It lasts until the process exits.
class Fixture {
  public:
    static Fixture& get() {
        // Built at the first call, which has to come after main has read the renderer option; a
        // later change of rendererKind has no effect.
        static Fixture fixture;
        return fixture;
    }
    sdl::Window& window() { return *window_; }
    SDL_Renderer* sdlRenderer() { return SDL_GetRenderer(static_cast<SDL_Window*>(window_->nativeWindow())); }
    const Pictures& pictures() const { return pictures_; }

    // Waits for the GPU to finish the frame, so both loops are timed to the same point.
    void sync() {
        Uint32 pixel = 0;
        SDL_Rect one{0, 0, 1, 1};
        // Reading back makes SDL send its queued commands and wait for the result. The 4 is the
        // length in bytes of the one-pixel row.
        SDL_RenderReadPixels(sdlRenderer(), &one, SDL_PIXELFORMAT_ABGR8888, &pixel, 4);
    }

  private:
    Fixture() {
        sdl::WindowSettings settings;
        settings.headless = true;
        settings.width = static_cast<int>(kWidth);
        settings.height = static_cast<int>(kHeight);
        settings.rendererKind = rendererKind;
        std::string error;
        window_ = sdl::Window::open(settings, &error);
        if (!window_) {
            std::fprintf(stderr, "cannot open the offscreen window: %s\n", error.c_str());
            std::exit(1);
        }
        window_->setDesignSize({kWidth, kHeight});
        pictures_ = makePictures();
        std::fprintf(stderr, "renderer: %s\n", window_->rendererName().c_str());
    }
    ~Fixture() {
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(pictures_.dir, ignored);
    }
    std::unique_ptr<sdl::Window> window_;
    Pictures pictures_;
};

// The scene is built once, outside the timed loop. Timed are the position and percentage updates,
// the Director's frame and the wait for it.
void EngineFrame(benchmark::State& state) {
    Fixture& fx = Fixture::get();
    engine::Director& director = engine::Director::instance();
    director.setDesignResolutionSize(kWidth, kHeight);
    director.setFrameSize(fx.window().frameSize());
    director.setRenderer(&fx.window().renderer());

    auto* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(engine::Color4B{20, 20, 40, 255}));
    std::vector<engine::Sprite*> sprites;
    for (int i = 0; i < kSprites; ++i) {
        // Neighbouring sprites never share a picture, so the texture changes at every sprite, in
        // the bare loop as well.
        auto* sprite = engine::Sprite::create(fx.pictures().notes[i % 4]);
        scene->addChild(sprite);
        sprites.push_back(sprite);
    }
    for (int i = 0; i < kLabels; ++i) {
        auto* label = engine::Label::createWithTTF(labelText(i), kFont, 19);
        // The position is the label's centre, so half the width is added to put the left edges at
        // 20, 170, 320 and 470. Label 39 is in column 3, row 9: left edge 470, y 830.
        label->setPosition(20 + (i % 4) * 150 + label->getContentSize().width / 2, 1100 - (i / 4) * 30);
        scene->addChild(label);
    }
    std::vector<engine::ProgressTimer*> bars;
    for (int i = 0; i < kBars; ++i) {
        auto* bar = engine::ProgressTimer::create(engine::Sprite::create(fx.pictures().bar));
        // Midpoint on the left edge and change along x alone, the counterpart of the bare loop's
        // source rectangle, which starts at 0 and varies only in width.
        bar->setMidpoint({0, 0.5f});
        bar->setBarChangeRate({1, 0});
        bar->setPosition(320, 200 + i * 24);
        scene->addChild(bar);
        bars.push_back(bar);
    }
    director.runWithScene(scene);

    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) {
            sprites[i]->setPosition(notePosition(i, frame));
        }
        for (int i = 0; i < kBars; ++i) {
            bars[i]->setPercentage(barPercent(i, frame));
        }
        director.mainLoop(1.0f / 60);
        // Inside the timed loop, or frames still queued would be counted as finished.
        fx.sync();
        ++frame;
    }
    director.reset();
}

// The yardstick: the same pictures, texts and positions, with the coordinates worked out by hand
// in SDL's downward y. Textures are made before the loop, so an iteration only fills, copies,
// presents and waits.
void BareSdlFrame(benchmark::State& state) {
    Fixture& fx = Fixture::get();
    SDL_Renderer* r = fx.sdlRenderer();
    std::vector<SDL_Texture*> notes;
    for (const std::string& path : fx.pictures().notes) {
        notes.push_back(IMG_LoadTexture(r, path.c_str()));
        SDL_SetTextureBlendMode(notes.back(), SDL_BLENDMODE_BLEND);
    }
    SDL_Texture* bar = IMG_LoadTexture(r, fx.pictures().bar.c_str());
    SDL_SetTextureBlendMode(bar, SDL_BLENDMODE_BLEND);
    TTF_Font* font = TTF_OpenFontIndex(kFont, 19, 0);
    std::vector<SDL_Texture*> labels;
    std::vector<SDL_Rect> labelRects;
    for (int i = 0; i < kLabels; ++i) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, labelText(i).c_str(), SDL_Color{255, 255, 255, 255});
        labels.push_back(SDL_CreateTextureFromSurface(r, s));
        SDL_SetTextureBlendMode(labels.back(), SDL_BLENDMODE_BLEND);
        const int x = 20 + (i % 4) * 150;
        // From the engine's centre height to SDL's top edge: label 5 is in row 1, centre 1070, so
        // its top is 66 less half its height.
        const int y = static_cast<int>(kHeight) - (1100 - (i / 4) * 30) - s->h / 2;
        labelRects.push_back(SDL_Rect{x, y, s->w, s->h});
        // The texture has its own copy of the pixels, and the size has already been taken from the
        // surface.
        SDL_FreeSurface(s);
    }
    TTF_CloseFont(font);

    int frame = 0;
    for (auto _ : state) {
        // The clear, then the background layer the engine's scene has.
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_SetRenderDrawColor(r, 20, 20, 40, 255);
        SDL_RenderFillRect(r, nullptr);
        for (int i = 0; i < kSprites; ++i) {
            const engine::Vec2 p = notePosition(i, frame);
            // From centre to top left corner, by half of 96 × 40: the centre (320, 827) gives
            // (272, 289).
            const SDL_FRect dst{p.x - 48, kHeight - p.y - 20, 96, 40};
            SDL_RenderCopyF(r, notes[i % 4], nullptr, &dst);
        }
        for (int i = 0; i < kLabels; ++i) {
            SDL_RenderCopy(r, labels[i], nullptr, &labelRects[i]);
        }
        for (int i = 0; i < kBars; ++i) {
            // Source and destination get the same width, so the bar is cut off and not squeezed:
            // 37 % is 148 pixels. At 0 % the rectangle is empty and nothing is drawn.
            const int w = static_cast<int>(400 * barPercent(i, frame) / 100);
            const SDL_Rect src{0, 0, w, 16};
            // 120 is the centre 320 less half the bar's 400, and 8 is half its height: bar 0 has
            // its top at 928.
            const SDL_Rect dst{120, static_cast<int>(kHeight) - (200 + i * 24) - 8, w, 16};
            SDL_RenderCopy(r, bar, &src, &dst);
        }
        SDL_RenderPresent(r);
        fx.sync();
        ++frame;
    }
    // The renderer stays open in the fixture, and the library may call this function several times
    // while it settles the iteration count, so textures left behind would pile up.
    for (SDL_Texture* t : notes) {
        SDL_DestroyTexture(t);
    }
    for (SDL_Texture* t : labels) {
        SDL_DestroyTexture(t);
    }
    SDL_DestroyTexture(bar);
}

BENCHMARK(BareSdlFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(EngineFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // Read before the benchmarks run, because the first of them opens the window. The 11 is the
    // length of "--renderer="; if the option is repeated, the last one counts.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--renderer=", 11) == 0) {
            rendererKind = argv[i] + 11;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
