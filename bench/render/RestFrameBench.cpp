// The cost of a frame of a screen where only something small moves, with the software renderer,
// drawn in part (only where it changed) against the same frame drawn whole, in the same run: the
// title (its pictures, "Tap to Enter" fading in and out) and a list of boards, each with a blinking
// "new" badge, over a background (the artist list of a new player). In process, on an offscreen
// window of the size the game takes on a 1000-pixel display (507 × 900); the copy to the screen,
// which the X server makes, is not counted.
//
//   SDL_VIDEODRIVER=offscreen build/bench/render/velnari_rest_frame_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "sdl/Window.h"

namespace {

constexpr float kWidth = 640;
constexpr float kHeight = 1136;
constexpr int kRows = 7;
constexpr const char* kFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kAssets = VELNARI_PACKAGED_ASSETS "/res/";

engine::Action* blink(float seconds) {
    return engine::RepeatForever::create(
        engine::Sequence::create({engine::FadeTo::create(seconds, 0), engine::FadeTo::create(seconds, 255)}));
}

engine::Sprite* picture(engine::Node* parent, const std::string& name, engine::Vec2 at) {
    auto* sprite = engine::Sprite::create(kAssets + name);
    if (!sprite) {
        std::fprintf(stderr, "cannot load %s%s\n", kAssets, name.c_str());
        std::exit(1);
    }
    sprite->setPosition(at);
    parent->addChild(sprite);
    return sprite;
}

engine::Label* label(engine::Node* parent, const std::string& text, float size, engine::Vec2 at) {
    auto* made = engine::Label::createWithTTF(text, kFont, size);
    made->setPosition(at);
    parent->addChild(made);
    return made;
}

engine::Scene* title() {
    auto* scene = engine::Scene::create();
    picture(scene, "background_title.jpg", {kWidth / 2, kHeight / 2});
    label(scene, "Version : 0.1.0", 16, {90, kHeight - 20});
    picture(scene, "eng_character_velnarimusic.png", {kWidth / 2, kHeight / 2 - 30});
    label(scene, "Tap to Enter", 26, {kWidth / 2, kHeight / 2 - 320})->runAction(blink(1.2f));
    label(scene, "(C) 2026 Velnari. All rights reserved.", 16, {kWidth / 2, 24});
    return scene;
}

engine::Scene* listOfBoards() {
    auto* scene = engine::Scene::create();
    picture(scene, "background_entrance.jpg", {kWidth / 2, kHeight / 2});
    label(scene, "Artists", 30, {kWidth / 2, kHeight - 60});
    auto* list = engine::ScrollView::create();
    list->setContentSize({kWidth, 900});
    list->setInnerContainerSize({kWidth, 900});
    list->setPosition(0, 120);
    for (int row = 0; row < kRows; ++row) {
        auto* board = picture(list, "board_common01.png", {kWidth / 2, 840 - row * 125.0f});
        const engine::Size size = board->getContentSize();
        label(board, "Artist " + std::to_string(row + 1), 24, {size.width / 2, size.height / 2 + 14});
        label(board, std::to_string(3 + row) + " songs", 16, {size.width / 2, size.height / 2 - 20});
        picture(board, "character_new.png", {size.width / 2 - 163, size.height / 2 + 21})
            ->runAction(blink(0.5f));
    }
    scene->addChild(list);
    return scene;
}

std::unique_ptr<sdl::Window>& window() {
    static std::unique_ptr<sdl::Window> opened = [] {
        sdl::WindowSettings settings;
        settings.headless = true;
        settings.width = 507;
        settings.height = 900;
        settings.rendererKind = "software";
        std::string error;
        std::unique_ptr<sdl::Window> made = sdl::Window::open(settings, &error);
        if (!made) {
            std::fprintf(stderr, "cannot open the offscreen window: %s\n", error.c_str());
            std::exit(1);
        }
        made->setDesignSize({kWidth, kHeight});
        return made;
    }();
    return opened;
}

// Frames of `scene` with something moving in each: argument 1 draws them in part, 0 whole.
void frames(benchmark::State& state, engine::Scene* (*scene)()) {
    engine::Director& director = engine::Director::instance();
    director.setDesignResolutionSize(kWidth, kHeight);
    director.setFrameSize(window()->frameSize());
    director.setRenderer(&window()->renderer());
    director.setFramesShownOnlyWhenChanged(true);
    director.setFramesDrawnInPart(state.range(0) == 1);
    director.runWithScene(scene());
    for (int settle = 0; settle < 5; ++settle) {
        director.mainLoop(1.0f / 60);
    }
    const uint64_t shown = director.getFramesShown(), inPart = director.getFramesShownInPart();
    for (auto _ : state) {
        director.mainLoop(1.0f / 60);
    }
    state.counters["shown"] = benchmark::Counter(static_cast<double>(director.getFramesShown() - shown),
                                                 benchmark::Counter::kAvgIterations);
    state.counters["inPart"] = benchmark::Counter(
        static_cast<double>(director.getFramesShownInPart() - inPart), benchmark::Counter::kAvgIterations);
    director.reset();
    director.setRenderer(nullptr);
}

void BM_TitleFrame(benchmark::State& state) {
    frames(state, title);
}
void BM_ListOfBlinkingBoardsFrame(benchmark::State& state) {
    frames(state, listOfBoards);
}
BENCHMARK(BM_TitleFrame)->ArgName("inPart")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListOfBlinkingBoardsFrame)->ArgName("inPart")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
