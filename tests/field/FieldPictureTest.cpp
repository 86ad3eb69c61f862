#include <memory>

#include "../sdl/HeadlessWindow.h"
#include "FieldFixture.h"
#include "play/field/Core.h"

namespace {

// The field drawn by the real backend offscreen, at half the design size.
class FieldPictureTest : public fieldtest::FieldTest {
  protected:
    void SetUp() override {
        FieldTest::SetUp();
        sdl::WindowSettings settings;
        settings.headless = true;
        settings.width = 320;
        settings.height = 568;
        std::string error;
        window_ = sdl::Window::open(settings, &error);
        ASSERT_NE(window_, nullptr) << error;
        window_->setDesignSize({640, 1136});
        engine::Director& director = engine::Director::instance();
        director.setFrameSize(window_->frameSize());
        director.setRenderer(&window_->renderer());
    }
    void TearDown() override {
        FieldTest::TearDown();
        window_.reset();
    }

    sdl::Image capture() {
        window_->requestCapture();
        step();
        return window_->takeCapture();
    }
    // The colour at a design point (y upward) of a capture at half size.
    static engine::Color4B at(const sdl::Image& image, float x, float y) {
        return image.pixel(static_cast<int>(x / 2), static_cast<int>((1136 - y) / 2));
    }

    std::unique_ptr<sdl::Window> window_;
};

TEST_F(FieldPictureTest, APressedLaneGlowsUpwardFromTheJudgementLine) {
    addFieldPictures();
    addPicture("game/effect_lane.png", 100, 400, {255, 255, 255, 255});
    Core* core = Core::create();
    ASSERT_NE(core, nullptr);
    core->setPosition(320, 568);
    scene()->addChild(core, 1);

    core->setLight(false, 2);
    step(3);
    sdl::Image lit = capture();
    ASSERT_EQ(lit.width, 320);
    // Lane 2 is at x = 197; the glow, 400 high at scale 1.2, reaches from y = 241 to 721.
    EXPECT_GT(at(lit, 197, 441).r, 200);
    EXPECT_GT(at(lit, 197, 700).r, 200);
    EXPECT_LT(at(lit, 197, 200).r, 30);  // below the line
    EXPECT_LT(at(lit, 443, 441).r, 30);  // lane 4 is not pressed
    EXPECT_LT(at(lit, 197, 760).r, 30);  // above its top

    core->setLight(true, 2);
    step(20);
    EXPECT_LT(at(capture(), 197, 441).r, 30);
}

}  // namespace
