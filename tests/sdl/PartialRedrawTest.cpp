// A window that rests draws a frame in part where only part of it changed: over the picture kept
// of what lies beneath, it draws again only what lies above. Each such frame must show exactly,
// pixel for pixel, what the whole frame would: here a sequence of frames is drawn once in part and
// once whole, each frame read back from the window's own picture, and compared byte for byte.
#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../services/TempDir.h"
#include "HeadlessWindow.h"
#include "engine/Engine.h"
#include "sdl/Window.h"

using engine::Color3B;
using engine::Color4B;

namespace {

constexpr const char* kFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr float kFrame = 1.0f / 60;

// Pixels of every colour, so a picture put back a pixel off, or blended twice, shows.
std::string writeNoisePicture(const TempDir& dir, const std::string& name, int width, int height,
                              bool seeThrough) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    std::mt19937 random(static_cast<unsigned>(width * 131 + height));
    auto* pixels = static_cast<uint8_t*>(s->pixels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 4; ++x) {
            const bool alpha = x % 4 == 3;
            pixels[y * s->pitch + x] =
                alpha && !seeThrough
                    ? 255
                    : static_cast<uint8_t>(random() % (alpha ? 200 : 256) + (alpha ? 55 : 0));
        }
    }
    const std::string path = dir.path() + name;
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

class PartialRedrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 300 × 400 pixels for a 200 × 200 design area: 1.5 pixels a unit, with bars above and below.
        window = openHeadlessWindow(300, 400, "software");
        ASSERT_NE(window, nullptr);
        window->setDesignSize({200, 200});
        director.setDesignResolutionSize(200, 200);
        director.setFrameSize(window->frameSize());
        director.setRenderer(&window->renderer());
        background = writeNoisePicture(dir, "background.png", 90, 70, false);
        picture = writeNoisePicture(dir, "picture.png", 23, 17, true);
    }
    void TearDown() override {
        director.reset();
        director.setRenderer(nullptr);
        window.reset();
    }

    engine::Sprite* backgroundSprite() {
        auto* sprite = engine::Sprite::create(background);
        sprite->setScale(200.0f / 90, 200.0f / 70);
        sprite->setPosition(100, 100);
        return sprite;
    }

    // A title: a still background and picture, a prompt fading in and out, a still notice.
    engine::Scene* title() {
        auto* scene = engine::Scene::create();
        scene->addChild(backgroundSprite());
        auto* logo = engine::Sprite::create(picture);
        logo->setScale(3.3f);
        logo->setPosition(97.3f, 130.6f);
        scene->addChild(logo);
        if (auto* prompt = engine::Label::createWithTTF("Tap to Enter", kFont, 17)) {
            prompt->setPosition(100, 70);
            prompt->runAction(engine::RepeatForever::create(engine::Sequence::create(
                {engine::FadeTo::create(0.3f, 0), engine::FadeTo::create(0.3f, 255)})));
            scene->addChild(prompt);
        }
        if (auto* notice = engine::Label::createWithTTF("© Velnari", kFont, 9)) {
            notice->setPosition(100, 12);
            scene->addChild(notice);
        }
        return scene;
    }

    // A list scrolling under a popup that slides up over it, fading in, with a picture turning on it.
    engine::Scene* popupOverAList() {
        auto* scene = engine::Scene::create();
        scene->addChild(backgroundSprite());
        auto* list = engine::ScrollView::create();
        list->setContentSize({160, 120});
        list->setInnerContainerSize({160, 400});
        list->setPosition(20, 40);
        for (int row = 0; row < 10; ++row) {
            auto* bar = engine::Sprite::createPlain(engine::Rect{0, 0, 150, 34},
                                                    Color3B{static_cast<uint8_t>(row * 25), 90, 200});
            bar->setOpacity(200);
            bar->setPosition(80, 20 + row * 40.0f);
            list->addChild(bar);
        }
        scene->addChild(list);
        scrolling = list;
        auto* dim = engine::LayerColor::create(Color4B{0, 0, 0, 96});
        scene->addChild(dim);
        auto* panel = engine::Sprite::createPlain(engine::Rect{0, 0, 120, 60}, Color3B{240, 230, 200});
        panel->setPosition(100.4f, -40);
        panel->setOpacity(0);
        panel->runAction(engine::Spawn::create(
            {engine::MoveBy::create(0.5f, {0, 150.3f}), engine::FadeTo::create(0.5f, 230)}));
        auto* turning = engine::Sprite::create(picture);
        turning->setScale(1.7f);
        turning->setPosition(60, 30);
        turning->runAction(engine::RotateBy::create(0.5f, 90));  // ends turned a quarter
        panel->addChild(turning);
        scene->addChild(panel);
        return scene;
    }

    // The frames of `scene` from its start, each read back from the window whether or not it was
    // drawn anew; `between` runs before each frame.
    std::vector<sdl::Image> frames(engine::Scene* scene, int count, bool inPart,
                                   const std::function<void(int)>& between = {}) {
        director.setFramesShownOnlyWhenChanged(true);
        director.setFramesDrawnInPart(inPart);
        director.runWithScene(scene);
        std::vector<sdl::Image> shown;
        for (int frame = 0; frame < count; ++frame) {
            if (between) {
                between(frame);
            }
            window->requestCapture();
            director.mainLoop(kFrame);
            if (window->hasCapture()) {
                shown.push_back(window->takeCapture());
            } else {
                EXPECT_FALSE(shown.empty()) << "the first frame is always drawn";
                shown.push_back(shown.empty() ? sdl::Image{} : shown.back());
            }
        }
        return shown;
    }

    // The same frames drawn in part and whole; the number drawn in part.
    uint64_t expectSameFrames(const std::function<engine::Scene*()>& scene, int count,
                              const std::function<void(int)>& between = {}) {
        const uint64_t before = director.getFramesShownInPart();
        const std::vector<sdl::Image> inPart = frames(scene(), count, true, between);
        const uint64_t drawnInPart = director.getFramesShownInPart() - before;
        director.reset();
        director.setRenderer(&window->renderer());
        const uint64_t wholeBefore = director.getFramesShownInPart();
        const std::vector<sdl::Image> whole = frames(scene(), count, false, between);
        EXPECT_EQ(director.getFramesShownInPart(), wholeBefore) << "switched off, every frame is drawn whole";
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_EQ(inPart[i].width, whole[i].width);
            EXPECT_EQ(inPart[i].height, whole[i].height);
            EXPECT_TRUE(inPart[i].rgba == whole[i].rgba) << differences(inPart[i], whole[i]);
        }
        return drawnInPart;
    }

    static std::string differences(const sdl::Image& a, const sdl::Image& b) {
        if (a.rgba.size() != b.rgba.size()) {
            return "the frames differ in size";
        }
        int count = 0, firstX = -1, firstY = -1;
        for (size_t i = 0; i < a.rgba.size(); i += 4) {
            if (!std::equal(a.rgba.begin() + i, a.rgba.begin() + i + 4, b.rgba.begin() + i)) {
                if (count++ == 0) {
                    firstX = static_cast<int>(i / 4) % a.width;
                    firstY = static_cast<int>(i / 4) / a.width;
                }
            }
        }
        return std::to_string(count) + " pixels differ, the first at (" + std::to_string(firstX) + ", " +
               std::to_string(firstY) + ")";
    }

    engine::Director& director = engine::Director::instance();
    std::unique_ptr<sdl::Window> window;
    TempDir dir;
    std::string background, picture;
    engine::ScrollView* scrolling = nullptr;
};

TEST_F(PartialRedrawTest, TheTitlesFadingPromptDrawnInPartShowsTheWholeFrame) {
    const int count = 50;
    EXPECT_GE(expectSameFrames([this] { return title(); }, count), static_cast<uint64_t>(count - 4));
}

TEST_F(PartialRedrawTest, APopupSlidingOverAScrollingListDrawnInPartShowsTheWholeFrame) {
    // The list scrolls for a while beneath the popup, then holds still while the popup goes on.
    const auto scroll = [this](int frame) {
        if (frame < 14 && scrolling) {
            scrolling->setInnerContainerPosition({0, -280 + frame * 7.3f});
        }
    };
    EXPECT_GE(expectSameFrames([this] { return popupOverAList(); }, 40, scroll), 20u);
}

TEST_F(PartialRedrawTest, AFrameAfterTheWindowLostItsPictureOrChangedItsSizeIsDrawnWhole) {
    const int count = 30;
    const auto upsets = [this](int frame) {
        if (frame == 0) {  // each run starts at the same size
            SDL_SetWindowSize(static_cast<SDL_Window*>(window->nativeWindow()), 300, 400);
            director.setFrameSize(window->frameSize());
        }
        if (frame == 10) {
            director.showNextFrame();  // exposed, restored, or read back
        }
        if (frame == 20) {
            // A new size makes the window a new picture; nothing tells the director here, so the
            // renderer itself must find that its underlay no longer fits.
            SDL_SetWindowSize(static_cast<SDL_Window*>(window->nativeWindow()), 330, 400);
            director.setFrameSize(window->frameSize());
        }
    };
    const uint64_t inPart = expectSameFrames([this] { return title(); }, count, upsets);
    // Three frames to keep an underlay again after each upset; the rest drawn in part.
    EXPECT_GE(inPart, static_cast<uint64_t>(count - 9));
    EXPECT_LT(inPart, static_cast<uint64_t>(count));
}

// OpenGL's picture is not kept from one frame to the next: every frame it shows is drawn whole.
TEST_F(PartialRedrawTest, WithOpenGLEveryFrameShownIsDrawnWhole) {
    director.setRenderer(nullptr);
    window.reset();
    window = openHeadlessWindow(300, 400, "opengl");
    ASSERT_NE(window, nullptr);
    window->setDesignSize({200, 200});
    director.setFrameSize(window->frameSize());
    director.setRenderer(&window->renderer());
    const uint64_t shown = director.getFramesShown(), inPart = director.getFramesShownInPart();
    const std::vector<sdl::Image> drawn = frames(title(), 20, true);
    EXPECT_EQ(director.getFramesShown() - shown, 20u);
    EXPECT_EQ(director.getFramesShownInPart(), inPart);
}

}  // namespace
