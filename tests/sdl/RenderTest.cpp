#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../services/TempDir.h"
#include "HeadlessWindow.h"
#include "engine/Engine.h"
#include "engine/ProblemReport.h"
#include "sdl/Window.h"

using engine::Color3B;
using engine::Color4B;

namespace {

constexpr const char* kFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Near enough for the blending of different renderers (rounding differs by a unit or two).
::testing::AssertionResult near(Color4B actual, Color4B expected, int tolerance = 3) {
    const auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b)) {
        return ::testing::AssertionFailure() << "got (" << int(actual.r) << ", " << int(actual.g) << ", "
                                             << int(actual.b) << "), expected (" << int(expected.r) << ", "
                                             << int(expected.g) << ", " << int(expected.b) << ")";
    }
    return ::testing::AssertionSuccess();
}

// A pixel the frame must show, and what is drawn there.
struct Probe {
    int x, y;
    Color4B colour;
    const char* what;
};

void expectPixels(const sdl::Image& frame, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(near(frame.pixel(p.x, p.y), p.colour));
    }
}

// A 4 × 4 white picture, so a tint shows as the colour itself.
std::string writeWhitePicture(const TempDir& dir) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    const std::string path = dir.path() + "white.png";
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

// A 4 × 2 picture: red on the left half, green on the right half.
std::string writeHalvesPicture(const TempDir& dir) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_ABGR8888);
    const SDL_Rect left{0, 0, 2, 2}, right{2, 0, 2, 2};
    SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 0, 255, 0, 255));
    const std::string path = dir.path() + "halves.png";
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

class RenderTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        window = openHeadlessWindow(400, 400, GetParam());
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->rendererName(), GetParam());
        // A 200 × 100 design area in a 400 × 400 frame: scale 2, bars of 100 pixels above and below.
        window->setDesignSize({200, 100});
        director.setDesignResolutionSize(200, 100);
        director.setFrameSize(window->frameSize());
        director.setRenderer(&window->renderer());
    }
    void TearDown() override {
        director.reset();
        director.setRenderer(nullptr);
        window.reset();
    }

    sdl::Image drawFrame() {
        window->requestCapture();
        director.mainLoop(1.0f / 60);
        EXPECT_TRUE(window->hasCapture());
        return window->takeCapture();
    }

    engine::Director& director = engine::Director::instance();
    std::unique_ptr<sdl::Window> window;
    TempDir dir;
};

TEST_P(RenderTest, DrawsNodesInDesignUnitsWithYUpTintAndOpacityInsideTheBars) {
    auto* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(Color4B{0, 0, 255, 255}));

    // 20 × 20 units centred at (20, 20): pixels x 20..60, y 240..280 (y up, under the top bar).
    auto* red = engine::Sprite::createPlain(engine::Rect{{0, 0}, {20, 20}}, Color3B{255, 0, 0});
    red->setPosition(20, 20);
    scene->addChild(red);

    // The white picture tinted green and scaled to 20 units, centred at (100, 80): x 180..220, y 120..160.
    auto* tinted = engine::Sprite::create(writeWhitePicture(dir));
    ASSERT_NE(tinted, nullptr);
    tinted->setColor(Color3B{0, 255, 0});
    tinted->setScale(5);
    tinted->setPosition(100, 80);
    scene->addChild(tinted);

    // Half-transparent white over blue, centred at (170, 50): x 320..360, y 180..220.
    auto* faded = engine::Sprite::createPlain(engine::Rect{{0, 0}, {20, 20}});
    faded->setOpacity(128);
    faded->setPosition(170, 50);
    scene->addChild(faded);

    director.runWithScene(scene);
    const sdl::Image frame = drawFrame();
    ASSERT_EQ(frame.width, 400);
    ASSERT_EQ(frame.height, 400);

    expectPixels(frame,
                 {Probe{200, 50, {0, 0, 0, 255}, "top bar"}, Probe{200, 350, {0, 0, 0, 255}, "bottom bar"},
                  Probe{5, 105, {0, 0, 255, 255}, "background, top left"},
                  Probe{395, 295, {0, 0, 255, 255}, "background, bottom right"},
                  Probe{40, 260, {255, 0, 0, 255}, "red square"},
                  Probe{22, 242, {255, 0, 0, 255}, "red square, inner corner"},
                  Probe{40, 230, {0, 0, 255, 255}, "above the red square"},
                  Probe{200, 140, {0, 255, 0, 255}, "tinted picture"},
                  Probe{200, 170, {0, 0, 255, 255}, "below the tinted picture"},
                  Probe{340, 200, {128, 128, 255, 255}, "half-transparent white"}});
}

TEST_P(RenderTest, MirroredPicturesAndPartBarsShowTheRightPart) {
    auto* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(Color4B{0, 0, 255, 255}));
    // Scaled to 40 × 20 units: x 10..50 and 110..150, y 60..80 (pixels y 140..180).
    const std::string halves = writeHalvesPicture(dir);
    auto* plain = engine::Sprite::create(halves);
    auto* mirrored = engine::Sprite::create(halves);
    ASSERT_TRUE(plain && mirrored);
    for (auto* sprite : {plain, mirrored}) {
        sprite->setScale(10);
        scene->addChild(sprite);
    }
    plain->setPosition(30, 70);
    mirrored->setPosition(130, 70);
    mirrored->setFlippedX(true);
    // A bar of the halves picture at 25 % from the left: only the first quarter (red) shows,
    // x 10..20 of 10..50, y 20..40 (pixels y 220..260).
    auto* bar = engine::ProgressTimer::create(engine::Sprite::create(halves));
    bar->setMidpoint({0, 0.5f});
    bar->setBarChangeRate({1, 0});
    bar->setPercentage(25);
    bar->setScale(10);
    bar->setPosition(30, 30);
    scene->addChild(bar);
    director.runWithScene(scene);
    const sdl::Image frame = drawFrame();
    expectPixels(frame, {Probe{40, 160, {255, 0, 0, 255}, "plain, left half"},
                         Probe{80, 160, {0, 255, 0, 255}, "plain, right half"},
                         Probe{240, 160, {0, 255, 0, 255}, "mirrored, left half"},
                         Probe{280, 160, {255, 0, 0, 255}, "mirrored, right half"},
                         Probe{30, 240, {255, 0, 0, 255}, "bar, shown quarter"},
                         Probe{60, 240, {0, 0, 255, 255}, "bar, hidden part"}});
}

// A turned picture shows turned (a flick arrow pointing left or right is one), mirrored or not,
// and a turned plain quad covers its own shape and blends as an upright one does.
TEST_P(RenderTest, TurnedPicturesAndQuadsShowTurned) {
    auto* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(Color4B{0, 0, 255, 255}));
    const std::string halves = writeHalvesPicture(dir);
    // 40 × 20 units turned a quarter clockwise about (40, 50): x 30..50, y 30..70, the red left
    // half now on top (y 50..70, pixels y 160..200) and the green one under it.
    auto* quarter = engine::Sprite::create(halves);
    // The same mirrored first, about (100, 50): green on top, red under it.
    auto* mirrored = engine::Sprite::create(halves);
    // Half a turn about (160, 50): x 140..180, green on the left and red on the right.
    auto* half = engine::Sprite::create(halves);
    ASSERT_TRUE(quarter && mirrored && half);
    quarter->setRotation(90);
    mirrored->setRotation(90);
    mirrored->setFlippedX(true);
    half->setRotation(180);
    quarter->setPosition(40, 50);
    mirrored->setPosition(100, 50);
    half->setPosition(160, 50);
    for (auto* sprite : {quarter, mirrored, half}) {
        sprite->setScale(10);
        scene->addChild(sprite);
    }
    // A half-transparent white square of 20 units turned 45 degrees about (100, 15): a diamond
    // reaching 14.1 units from its centre, so (90, 5) is in its bounding box but outside it.
    auto* diamond = engine::Sprite::createPlain(engine::Rect{{0, 0}, {20, 20}});
    diamond->setOpacity(128);
    diamond->setRotation(45);
    diamond->setPosition(100, 15);
    scene->addChild(diamond);
    director.runWithScene(scene);
    const sdl::Image frame = drawFrame();
    expectPixels(frame, {Probe{80, 170, {255, 0, 0, 255}, "quarter turn, top"},
                         Probe{80, 230, {0, 255, 0, 255}, "quarter turn, bottom"},
                         Probe{200, 170, {0, 255, 0, 255}, "mirrored quarter turn, top"},
                         Probe{200, 230, {255, 0, 0, 255}, "mirrored quarter turn, bottom"},
                         Probe{300, 200, {0, 255, 0, 255}, "half turn, left"},
                         Probe{340, 200, {255, 0, 0, 255}, "half turn, right"},
                         Probe{200, 270, {128, 128, 255, 255}, "turned square, centre"},
                         Probe{200, 246, {128, 128, 255, 255}, "turned square, near its top corner"},
                         Probe{180, 290, {0, 0, 255, 255}, "turned square's bounding box, outside it"}});
}

TEST_P(RenderTest, DrawsJapaneseTextWhiteAndSizedInDesignUnits) {
    auto* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(Color4B{0, 0, 0, 255}));
    auto* label = engine::Label::createWithTTF("ヴェルナリ", kFont, 20);
    label->setPosition(100, 50);
    scene->addChild(label);
    director.runWithScene(scene);
    const sdl::Image frame = drawFrame();

    // Five full-width glyphs of a 20-unit font: about 100 units wide, one line high.
    const engine::Size size = label->getContentSize();
    EXPECT_NEAR(size.width, 100, 6);
    EXPECT_NEAR(size.height, 29, 4);
    int lit = 0, outside = 0;
    for (int y = 100; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            const bool bright = frame.pixel(x, y).r > 128;
            const bool inBox = std::abs(x - 200) <= size.width && std::abs(y - 200) <= size.height;
            (inBox ? lit : outside) += bright;
        }
    }
    EXPECT_GT(lit, 300);
    EXPECT_EQ(outside, 0);
}

TEST_P(RenderTest, LinesOfTextAreAlignedWithinTheirBlock) {
    struct Case {
        engine::TextAlign align;
        float from, to;
    };  // where the short line's centre may be
    for (const Case c :
         {Case{engine::TextAlign::Left, 0.0f, 0.2f}, Case{engine::TextAlign::Center, 0.4f, 0.6f},
          Case{engine::TextAlign::Right, 0.8f, 1.0f}}) {
        SCOPED_TRACE(static_cast<int>(c.align));
        engine::Renderer& r = window->renderer();
        engine::TextStyle style;
        style.fontPath = kFont;
        style.fontSize = 16;
        style.align = c.align;
        const engine::TexturePtr text = r.renderText("I\nIIIIIIIIIIIIIIIIIIIIIIII", style);
        ASSERT_NE(text, nullptr);
        const float w = static_cast<float>(text->pixelWidth());
        const float h = static_cast<float>(text->pixelHeight());
        const Color4B white{255, 255, 255, 255};
        const engine::QuadVertex quad[4] = {{{0, 0}, {0, 1}, white},
                                            {{w, 0}, {1, 1}, white},
                                            {{w, h}, {1, 0}, white},
                                            {{0, h}, {0, 0}, white}};
        window->requestCapture();
        r.beginFrame(Color4B{0, 0, 0, 255});
        r.drawQuad(text.get(), quad);
        r.endFrame();
        const sdl::Image frame = window->takeCapture();
        // The first line is the top half of the block: design y from h / 2 to h, pixels from
        // 300 - 2h to 300 - h (scale 2, the block on the bottom edge of the design area).
        int lit = 0;
        double sumX = 0;
        for (int y = static_cast<int>(300 - 2 * h); y < static_cast<int>(300 - h); ++y) {
            for (int x = 0; x < static_cast<int>(2 * w); ++x) {
                if (frame.pixel(x, y).r > 128) {
                    ++lit;
                    sumX += x;
                }
            }
        }
        ASSERT_GT(lit, 0);
        const double centre = sumX / lit / (2 * w);
        EXPECT_GE(centre, c.from);
        EXPECT_LE(centre, c.to);
    }
}

TEST_P(RenderTest, ClipsNestAndIntersect) {
    engine::Renderer& r = window->renderer();
    const auto fill = [&](Color4B c) {
        const engine::QuadVertex quad[4] = {
            {{0, 0}, {0, 1}, c}, {{200, 0}, {1, 1}, c}, {{200, 100}, {1, 0}, c}, {{0, 100}, {0, 0}, c}};
        r.drawQuad(nullptr, quad);
    };
    window->requestCapture();
    r.beginFrame(Color4B{0, 0, 255, 255});
    r.pushClip(engine::Rect{{0, 0}, {100, 100}});   // the left half
    r.pushClip(engine::Rect{{50, 50}, {100, 50}});  // with the top right quarter: x 50..100, y 50..100
    fill(Color4B{255, 255, 0, 255});
    r.popClip();
    r.pushClip(engine::Rect{{0, 0}, {40, 40}});
    r.popClip();
    r.popClip();
    r.pushClip(engine::Rect{{300, 0}, {10, 10}});  // outside the design area: nothing
    fill(Color4B{255, 0, 0, 255});
    r.popClip();
    r.endFrame();
    ASSERT_TRUE(window->hasCapture());
    const sdl::Image frame = window->takeCapture();
    expectPixels(frame, {Probe{150, 150, {255, 255, 0, 255}, "design (75, 75)"},
                         Probe{90, 150, {0, 0, 255, 255}, "design (45, 75)"},
                         Probe{150, 250, {0, 0, 255, 255}, "design (75, 25)"},
                         Probe{250, 150, {0, 0, 255, 255}, "design (125, 75)"},
                         Probe{200, 50, {0, 0, 0, 255}, "the bar"}});
}

TEST_P(RenderTest, BrokenPicturesAndFontsGiveNothingInsteadOfFailing) {
    engine::Renderer& r = window->renderer();
    const std::string notPicture = dir.write("fake.png", "\x89PNG\r\n\x1a\nbroken");
    EXPECT_EQ(r.loadTexture(notPicture), nullptr);
    EXPECT_EQ(r.loadTexture(dir.path() + "missing.png"), nullptr);
    // A header claiming 100000 × 100000 pixels and nothing after it.
    const std::string huge = dir.write("huge.png", [] {
        // Signature, then the IHDR chunk: length 13, "IHDR", width and height 100000, 8-bit RGBA.
        static constexpr char kHeader[] =
            "\x89PNG\r\n\x1a\n\0\0\0\x0d"
            "IHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0";
        return std::string(kHeader, sizeof kHeader - 1);
    }());
    EXPECT_EQ(r.loadTexture(huge), nullptr);
    EXPECT_EQ(r.loadTexture(""), nullptr);
    engine::TextStyle style;
    style.fontPath = notPicture;
    EXPECT_EQ(r.renderText("abc", style), nullptr);
    style.fontPath = kFont;
    EXPECT_EQ(r.renderText("", style), nullptr);
    EXPECT_NE(r.renderText("a\xff\xfe broken UTF-8", style), nullptr);
    style.fontSize = -3;
    EXPECT_EQ(r.renderText("abc", style), nullptr);
}

// A picture is known by the size its header gives and decoded when it is first drawn: a PNG
// and a JPEG show as they are; one whose header is sound but whose pixels are not draws nothing
// and is said once, when it is drawn.
TEST_P(RenderTest, PicturesAreSizedFromTheirHeaderAndDecodedWhenFirstDrawn) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 6, 3, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    const std::string jpeg = dir.path() + "white.jpg";
    ASSERT_EQ(IMG_SaveJPG(s, jpeg.c_str(), 95), 0);
    SDL_FreeSurface(s);
    const std::string png = writeWhitePicture(dir);
    std::string bytes;
    {
        std::ifstream in(png, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The header and no pixels; named for the renderer, as a file is said once in a process.
    const std::string broken = dir.write(std::string("broken-") + GetParam() + ".png", bytes.substr(0, 40));

    std::vector<std::string> said;
    engine::setProblemReporter([&said](const std::string& message) { said.push_back(message); });
    engine::Renderer& r = window->renderer();
    const engine::TexturePtr jpegTexture = r.loadTexture(jpeg);
    const engine::TexturePtr brokenTexture = r.loadTexture(broken);
    ASSERT_NE(jpegTexture, nullptr);
    ASSERT_NE(brokenTexture, nullptr);
    EXPECT_EQ(jpegTexture->pixelWidth(), 6);
    EXPECT_EQ(jpegTexture->pixelHeight(), 3);
    EXPECT_EQ(brokenTexture->pixelWidth(), 4);
    EXPECT_TRUE(said.empty());

    auto* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(Color4B{0, 0, 255, 255}));
    const auto place = [scene](const std::string& path, float x) {
        auto* sprite = engine::Sprite::create(path);
        EXPECT_NE(sprite, nullptr) << path;
        if (sprite) {
            sprite->setColor(Color3B{255, 0, 0});
            sprite->setScale(5);
            sprite->setPosition(x, 50);
            scene->addChild(sprite);
        }
    };
    place(jpeg, 40);  // 30 × 15 units: pixels x 50..110, y 185..215
    place(png, 100);  // 20 × 20 units: x 180..220
    place(broken, 160);
    director.runWithScene(scene);
    const sdl::Image frame = drawFrame();
    expectPixels(frame, {Probe{80, 200, {255, 0, 0, 255}, "the JPEG, tinted"},
                         Probe{200, 200, {255, 0, 0, 255}, "the PNG, tinted"},
                         Probe{320, 200, {0, 0, 255, 255}, "nothing where the broken picture is"}});
    drawFrame();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(broken + " cannot be read"), std::string::npos) << said[0];
    engine::setProblemReporter({});
}

TEST_P(RenderTest, ScreenshotsArePngFilesOfTheFrame) {
    auto* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(Color4B{10, 200, 30, 255}));
    director.runWithScene(scene);
    const sdl::Image frame = drawFrame();
    const std::string path = dir.path() + "shot.png";
    ASSERT_TRUE(frame.savePNG(path));
    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->w, 400);
    EXPECT_EQ(loaded->h, 400);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    const auto* px = static_cast<const uint8_t*>(rgba->pixels) + 200 * rgba->pitch + 200 * 4;
    EXPECT_TRUE(near(Color4B{px[0], px[1], px[2], px[3]}, Color4B{10, 200, 30, 255}, 0));
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(loaded);
    EXPECT_FALSE(sdl::Image{}.savePNG(path));
}

TEST_P(RenderTest, AtMostTwoFramesAreInFlightAndEachFrameStillShowsItsOwnPicture) {
    auto* scene = engine::Scene::create();
    auto* layer = engine::LayerColor::create(Color4B{0, 0, 0, 255});
    scene->addChild(layer);
    director.runWithScene(scene);
    for (int frame = 1; frame <= 12; ++frame) {
        SCOPED_TRACE(frame);
        const auto level = static_cast<uint8_t>(frame * 20);
        layer->setColor(Color3B{level, 0, static_cast<uint8_t>(255 - level)});
        if (frame % 4 == 0) {
            expectPixels(drawFrame(), {{200, 200, Color4B{level, 0, static_cast<uint8_t>(255 - level), 255},
                                        "this frame's colour"}});
        } else {
            director.mainLoop(1.0f / 60);
        }
        EXPECT_LE(window->framesInFlight(), 2u);
    }
    // Software rasterising is done when the frame is drawn; an OpenGL driver is kept to two behind.
    EXPECT_EQ(window->framesInFlight(), std::string(GetParam()) == "opengl" ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Renderers, RenderTest, ::testing::Values("opengl", "software"));

}  // namespace

namespace {

// Where nothing chose the renderer, a window takes SDL's software renderer if the only OpenGL is
// one that rasterises on the processor, and OpenGL otherwise; named, or headless (whose pictures
// stay those of before), it gets what it always got.
TEST(WindowRenderer, AWindowTakesTheSoftwareRendererWhereOpenGLRasterisesOnTheProcessor) {
    std::string implementation;
    {
        const std::unique_ptr<sdl::Window> named = openHeadlessWindow(64, 64, "opengl");
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->rendererName(), "opengl");
        implementation = named->openGLImplementation();
    }
    ASSERT_FALSE(implementation.empty());
    {
        const std::unique_ptr<sdl::Window> headless = openHeadlessWindow(64, 64);
        ASSERT_NE(headless, nullptr);
        EXPECT_EQ(headless->rendererName(), "opengl");
    }
    sdl::WindowSettings settings;  // a window; SDL_VIDEODRIVER=offscreen keeps it off the screen
    settings.width = 64;
    settings.height = 64;
    std::string error;
    const std::unique_ptr<sdl::Window> window = sdl::Window::open(settings, &error);
    ASSERT_NE(window, nullptr) << error;
    const bool onTheProcessor = implementation.find("llvmpipe") != std::string::npos ||
                                implementation.find("softpipe") != std::string::npos;
    if (onTheProcessor) {
        EXPECT_EQ(window->rendererName(), "software");
        EXPECT_EQ(window->softwareInsteadOf(), implementation);
        EXPECT_EQ(window->openGLImplementation(), "");
    } else {
        EXPECT_NE(window->rendererName(), "software") << implementation;
        EXPECT_EQ(window->softwareInsteadOf(), "");
    }
}

}  // namespace
