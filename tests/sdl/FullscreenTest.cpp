// F11 in a real window on a real X server (Xvfb), bare and under a small window manager
// (openbox): the picture is on the screen in full screen and again back in the window, read from
// the X server itself rather than from the renderer, since a frame drawn where the server no
// longer shows it is exactly what goes wrong.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// For its program-end step: SDL's video and the GL driver, with the driver's threads, end with
// the program, as in every window test.
#include "HeadlessWindow.h"
#include "ScreenProbe.h"
#include "XServer.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "sdl/EventPump.h"
#include "sdl/Window.h"

// Last: Xlib's macros (None, Bool, Status) would clash with what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using testsupport::Child;
using testsupport::installed;
using testsupport::XServer;

constexpr int kScreenWidth = XServer::kScreenWidth;
constexpr int kScreenHeight = XServer::kScreenHeight;
constexpr engine::Color3B kPicture{200, 40, 40};

// Whether a window manager owns screen 0 of the display.
bool managed(Display* x) {
    return XGetSelectionOwner(x, XInternAtom(x, "WM_S0", False)) != 0;
}

// Whether the window manager has finished starting: it names itself on the root window last
// (_NET_SUPPORTING_WM_CHECK). A window mapped before that waits for ever to be shown.
bool managerReady(Display* x) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                           False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data) {
        XFree(data);
    }
    return status == Success && items > 0;
}

class FullscreenTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (!installed("Xvfb") || (GetParam() && !installed("openbox"))) {
            GTEST_SKIP() << "Xvfb or openbox is not installed (scripts/setup-deps installs them)";
        }
        x_ = XServer::display();
        ASSERT_NE(x_, nullptr) << "Xvfb did not start";
        if (GetParam()) {
            wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"});
            for (int i = 0; i < 200 && !(managed(x_) && managerReady(x_)); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ASSERT_TRUE(managed(x_) && managerReady(x_)) << "openbox did not start";
        }
        sdl::WindowSettings settings;
        settings.title = "fullscreen test";
        settings.width = 320;
        settings.height = 480;
        std::string error;
        window_ = sdl::Window::open(settings, &error);
        ASSERT_NE(window_, nullptr) << error;
        window_->setDesignSize({200, 300});
        director_.setDesignResolutionSize(200, 300);
        director_.setFrameSize(window_->frameSize());
        director_.setRenderer(&window_->renderer());
        engine::Scene* scene = engine::Scene::create();
        engine::Sprite* fill = engine::Sprite::createPlain({{0, 0}, {200, 300}}, kPicture);
        fill->setPosition(100, 150);
        scene->addChild(fill);
        director_.runWithScene(scene);
        pump_ = std::make_unique<sdl::EventPump>(*window_, director_);
    }
    void TearDown() override {
        pump_.reset();
        director_.reset();
        director_.setRenderer(nullptr);
        window_.reset();
        if (wm_) {
            wm_.reset();
            XDeleteProperty(x_, DefaultRootWindow(x_), XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False));
            XSync(x_, False);
            for (int i = 0; i < 100 && managed(x_); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    // Frames of the window as the program runs them: events, then a frame drawn and shown.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            pump_->poll();
            director_.mainLoop(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    void pressF11() {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_F11;
        e.key.keysym.scancode = SDL_SCANCODE_F11;
        e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window_->nativeWindow()));
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
    }
    // The screen as the X server shows it.
    sdl::Image screen() {
        XSync(x_, False);
        sdl::Image shot;
        XImage* image =
            XGetImage(x_, DefaultRootWindow(x_), 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
        if (!image) {
            return shot;
        }
        shot.width = kScreenWidth;
        shot.height = kScreenHeight;
        shot.rgba.reserve(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                shot.rgba.insert(shot.rgba.end(), {static_cast<uint8_t>((p >> 16) & 0xff),
                                                   static_cast<uint8_t>((p >> 8) & 0xff),
                                                   static_cast<uint8_t>(p & 0xff), 255});
            }
        }
        XDestroyImage(image);
        return shot;
    }
    // The share of the screen's pixels that show the picture's colour; the screen is kept as NAME.
    double pictureShareOfScreen(const std::string& name) {
        const sdl::Image shot = screen();
        testsupport::keepPicture(shot, name + (GetParam() ? "-openbox" : "-bare"));
        long matching = 0;
        for (int y = 0; y < shot.height; y += 4) {
            for (int x = 0; x < shot.width; x += 4) {
                const engine::Color4B c = shot.pixel(x, y);
                matching += std::abs(c.r - kPicture.r) < 12 && std::abs(c.g - kPicture.g) < 12 &&
                                    std::abs(c.b - kPicture.b) < 12
                                ? 1
                                : 0;
            }
        }
        return static_cast<double>(matching) / ((kScreenWidth / 4) * (kScreenHeight / 4));
    }

    std::unique_ptr<Child> wm_;
    Display* x_ = nullptr;
    std::unique_ptr<sdl::Window> window_;
    std::unique_ptr<sdl::EventPump> pump_;
    engine::Director& director_ = engine::Director::instance();
};

// 320 × 480 in an 800 × 600 screen is 32 % of it; full screen, the 2 : 3 picture fills its
// height: 400 × 600, 50 %.
TEST_P(FullscreenTest, F11ShowsThePictureInFullScreenAndBackInTheWindow) {
    frames(30);
    const double windowed = pictureShareOfScreen("fullscreen-1-window");
    EXPECT_NEAR(windowed, 0.32, 0.03);

    pressF11();
    frames(60);
    EXPECT_TRUE(window_->isFullscreen());
    EXPECT_NEAR(pictureShareOfScreen("fullscreen-2-full"), 0.50, 0.03) << "full screen";

    pressF11();
    frames(60);
    EXPECT_FALSE(window_->isFullscreen());
    EXPECT_NEAR(pictureShareOfScreen("fullscreen-3-back"), windowed, 0.03) << "back in the window";
}

// Under openbox first: a window made on a server whose window manager has just started can wait
// for ever to be shown when this process already had windows there (ctest runs each case in a
// process of its own anyway).
INSTANTIATE_TEST_SUITE_P(WindowManagers, FullscreenTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("UnderOpenbox") : std::string("Bare");
                         });

}  // namespace
