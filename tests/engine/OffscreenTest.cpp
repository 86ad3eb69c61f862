// The engine's widgets drawn by the real SDL renderer offscreen, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "../sdl/HeadlessWindow.h"
#include "engine/Engine.h"

using namespace engine;

namespace {

// Compares red, green and blue only, each within 3 inclusive (252 passes for 255, 251 does not).
// Alpha is ignored, so the 255 alpha in the expected colours is never checked.
bool near(Color4B a, Color4B b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

// A 200 x 100 design area shown in a small offscreen frame.
class OffscreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sdl::WindowSettings settings;
        settings.headless = true;
        settings.width = 200;
        settings.height = 100;
        std::string error;
        window = sdl::Window::open(settings, &error);
        // A failed assert returns from SetUp at once, before the window is dereferenced; the test
        // body is then skipped, but TearDown still runs, with a null window.
        ASSERT_NE(window, nullptr) << error;
        window->setDesignSize({200, 100});
        director.reset();
        director.setDesignResolutionSize(200, 100);
        director.setFrameSize(window->frameSize());
        director.setRenderer(&window->renderer());
        scene = Scene::create();
        director.runWithScene(scene);
    }
    // The window owns the renderer that the director points to, so the director is reset and its
    // pointer cleared before the window goes. The director is a shared instance that outlives this
    // fixture.
    void TearDown() override {
        director.reset();
        director.setRenderer(nullptr);
        director.setDesignResolutionSize(640, 1136);
        window.reset();
    }
    // The capture has to be requested before the loop that draws it. Each call also advances
    // engine time by 1/60 s, which timed tests must count.
    sdl::Image frame() {
        window->requestCapture();
        director.mainLoop(1.0f / 60);
        return window->takeCapture();
    }
    // The pixel under a design point, wherever show-all put the design area in the frame.
    Color4B at(const sdl::Image& image, float x, float y) const {
        // Design y grows upwards and image rows grow downwards, hence 100 - y. With a 200 x 100
        // view at the origin, point (100, 25) reads pixel (100, 75).
        const Rect view = director.getViewportInFrame();
        const float scale = view.size.width / 200;
        return image.pixel(static_cast<int>(view.minX() + x * scale),
                           static_cast<int>(view.minY() + (100 - y) * scale));
    }

    Director& director = Director::instance();
    std::unique_ptr<sdl::Window> window;
    Scene* scene = nullptr;
};

TEST_F(OffscreenTest, ListViewClipsItsRowsToTheView) {
    ListView* list = ListView::create();
    list->setContentSize({100, 40});
    list->setPosition(50, 30);  // the view covers x 50..150, y 30..70
    list->setScrollBarEnabled(false);
    Layout* row = Layout::create();
    row->setContentSize({100, 40});
    Sprite* tall = Sprite::createPlain(Rect{0, 0, 180, 90}, {255, 0, 0});  // far larger than the view
    // Centred in the row, the sprite would cover x 10..190, y 5..95 unclipped. The three black
    // probes lie inside that area, so only clipping can make them black.
    tall->setPosition(50, 20);
    row->addChild(tall);
    list->pushBackCustomItem(row);
    scene->addChild(list);
    const sdl::Image image = frame();
    EXPECT_TRUE(near(at(image, 100, 50), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(image, 51, 31), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(image, 100, 25), {0, 0, 0, 255}));  // below the view
    EXPECT_TRUE(near(at(image, 100, 75), {0, 0, 0, 255}));  // above it
    EXPECT_TRUE(near(at(image, 45, 50), {0, 0, 0, 255}));   // left of it
}

TEST_F(OffscreenTest, ProgressBarShowsItsShare) {
    Sprite* picture = Sprite::createPlain(Rect{0, 0, 100, 20}, {0, 255, 0});
    ProgressTimer* bar = ProgressTimer::create(picture);
    // Midpoint x 0 with a change rate along x only makes the bar grow rightwards from its left
    // edge.
    bar->setMidpoint({0, 0});
    bar->setBarChangeRate({1, 0});
    bar->setPercentage(30);
    bar->setAnchorPoint({0, 0.5f});
    bar->setPosition(50, 50);  // x 50..150, shown 50..80
    scene->addChild(bar);
    const sdl::Image image = frame();
    EXPECT_TRUE(near(at(image, 55, 50), {0, 255, 0, 255}));
    EXPECT_TRUE(near(at(image, 78, 50), {0, 255, 0, 255}));
    EXPECT_TRUE(near(at(image, 83, 50), {0, 0, 0, 255}));
}

TEST_F(OffscreenTest, FadeCoversTheScreenWithBlackHalfway) {
    // Both scenes are white, so black can come only from the transition.
    scene->addChild(LayerColor::create({255, 255, 255, 255}));
    Scene* next = Scene::create();
    next->addChild(LayerColor::create({255, 255, 255, 255}));
    director.replaceScene(TransitionFade::create(0.5f, next));
    for (int i = 0; i < 14; ++i) {
        director.mainLoop(1.0f / 60);
    }
    const sdl::Image halfway = frame();  // 15 frames = 0.25 s: all black
    EXPECT_TRUE(near(at(halfway, 100, 50), {0, 0, 0, 255}));
    // These 15 steps and the one in frame() bring the total to 31, about 0.517 s, just past the
    // 0.5 s fade.
    for (int i = 0; i < 15; ++i) {
        director.mainLoop(1.0f / 60);
    }
    const sdl::Image done = frame();
    EXPECT_TRUE(near(at(done, 100, 50), {255, 255, 255, 255}));
}

}  // namespace
