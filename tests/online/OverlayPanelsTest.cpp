// The loading indicator and the artwork viewer over a screen: their pictures, the spin, closing,
// and that no touch reaches what lies beneath them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OnlineFixture.h"
#include "engine/Scene.h"
#include "kit/ArtistModal.h"
#include "kit/Loading.h"

namespace {

using onlinetest::OnlineTest;

// A full-screen layer that counts the touches it gets.
class Beneath : public engine::Layer {
  public:
    ENGINE_CREATE_FUNC(Beneath)
    bool init() override {
        if (!engine::Layer::init()) {
            return false;
        }
        listenTouchesOneByOne(false);
        return true;
    }
    bool onTouchBegan(engine::Touch*, engine::Event*) override {
        ++touches;
        return true;
    }
    int touches = 0;
};

class OverlayTest : public OnlineTest {
  protected:
    Beneath* runScreen() {
        auto* scene = engine::Scene::create();
        auto* beneath = Beneath::create();
        scene->addChild(beneath);
        director.runWithScene(scene);
        step();
        return beneath;
    }
    void touchFile(const std::string& relative) {
        std::filesystem::create_directories(std::filesystem::path(writable() + relative).parent_path());
        std::ofstream(writable() + relative) << "x";
    }
};

TEST_F(OverlayTest, TheLoadingIndicatorSpinsAndTakesEveryTouch) {
    Beneath* beneath = runScreen();
    tapAt(320, 500);
    EXPECT_EQ(beneath->touches, 1);
    Loading* loading = Loading::create();
    ASSERT_NE(loading, nullptr);
    director.getRunningScene()->addChild(loading, 100);
    ASSERT_NE(loading->getSpinner(), nullptr);
    EXPECT_FLOAT_EQ(loading->getSpinner()->getScale(), 0.5f);
    // 360 degrees in 0.5 s: a quarter of a turn after 0.125 s; set back to 0 after each turn.
    step(1);  // the frame that starts the action
    const float start = loading->getSpinner()->getRotation();
    step(15);
    EXPECT_NEAR(loading->getSpinner()->getRotation() - start, 180, 13);
    step(15);
    EXPECT_LT(loading->getSpinner()->getRotation(), 20);
    tapAt(320, 500);
    tapAt(600, 48);
    EXPECT_EQ(beneath->touches, 1);
}

TEST_F(OverlayTest, TheArtworkViewerShowsTheJpgThenThePngAndTheArtistPictureForArtZero) {
    touchFile("res/artwork/91_1f.png");
    touchFile("res/artwork/91_2f.png");
    touchFile("res/artwork/91_2f.jpg");
    touchFile("res/artist/91f.jpg");
    EXPECT_EQ(ArtistModal::pictureFor(91, 1), "res/artwork/91_1f.png");
    EXPECT_EQ(ArtistModal::pictureFor(91, 2), "res/artwork/91_2f.jpg");
    EXPECT_EQ(ArtistModal::pictureFor(91, 0), "res/artist/91f.jpg");
    EXPECT_EQ(ArtistModal::pictureFor(91, 3), "");
    EXPECT_EQ(ArtistModal::pictureFor(92, 0), "");
}

TEST_F(OverlayTest, TheArtworkViewerTakesEveryTouchAndClosesWithItsButton) {
    Beneath* beneath = runScreen();
    ArtistModal* modal = ArtistModal::create(1, 2);
    ASSERT_NE(modal, nullptr);
    modal->setPosition(0, -50);
    director.getRunningScene()->addChild(modal, 50);
    modal->runAction(modal->popUp());
    step(30);
    ASSERT_NE(modal->getPicture(), nullptr);  // the packaged artwork of artist 1, song art 2
    EXPECT_EQ(modal->getOpacity(), 255);
    tapAt(320, 600);
    EXPECT_EQ(beneath->touches, 0);
    ASSERT_NE(modal->getCloseButton(), nullptr);
    engine::RefPtr<ArtistModal> held(modal);
    tap(modal->getCloseButton());
    step(30);
    EXPECT_EQ(modal->getParent(), nullptr);
    tapAt(320, 600);
    EXPECT_EQ(beneath->touches, 1);
}

}  // namespace
