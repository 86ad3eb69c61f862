// The options panel before a play, reached as a player reaches it: an artist, a song, Normal, the
// cover's Select, the count-in, and the play screen with the panel over it.
#include <string>

#include "ScreenProbe.h"
#include "SelectFixture.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/UserDefault.h"
#include "play/GameScene.h"
#include "play/panels/GameOption.h"
#include "select/MusicCover.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"

namespace {

using selecttest::findFirst;

class PlayOptionsTest : public selecttest::SelectTest {
  protected:
    void SetUp() override {
        SelectTest::SetUp();
        BridgeData::sharedData()->setServerUrl("http://127.0.0.1:9/");
        // The help that the first panel ever shown opens over itself has been seen.
        engine::UserDefault::instance().setBoolForKey("howToOnce", true);
    }

    static engine::Scene* content() { return engine::Director::instance().getContentScene(); }

    // The song cover of song 2 (artist 1), Normal, in the given language.
    MusicSelect* openCover(int language) {
        BridgeData::sharedData()->setLanguage(language);
        BridgeData::sharedData()->setSelectedArtist(0);
        loadCatalogue();
        MusicSelect* screen = openSelect();
        if (!screen) {
            return nullptr;
        }
        tapNode(MusicSelect::entryOf(screen->getArtistList(), 0));
        step(30);
        tapNode(MusicSelect::entryOf(screen->getSongList(), 2));
        step(30);
        tapNode(MusicSelect::entryOf(screen->getDifficultyList(), 1));
        step(30);
        return findFirst<MusicCover>(screen) ? screen : nullptr;
    }

    // From the cover: Select, the count-in and the fade; the play screen once its panel is there.
    GameScene* startPlayScreen() {
        press("Return");
        for (int i = 0; i < 10 * 60; ++i) {
            if (auto* play = findFirst<GameScene>(content()); play && findFirst<GameOption>(play)) {
                return play;
            }
            step();
        }
        return nullptr;
    }

    static void press(const std::string& key) {
        engine::Director::instance().handleKeyEvent(key, true, false);
        engine::Director::instance().handleKeyEvent(key, false, false);
    }
};

// The "SETTINGS" title has a band of its own: the song name and artist of the play screen beneath
// do not show through around it.
TEST_F(PlayOptionsTest, TheTitleIsDrawnOnABandThatHidesTheSongLineBeneath) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        ASSERT_NE(openCover(language), nullptr);
        GameScene* play = startPlayScreen();
        ASSERT_NE(play, nullptr);
        step(90);
        const sdl::Image shot = capture();
        testsupport::keepPicture(shot, "play-options-" + std::to_string(language));
        // The artist's name, right-aligned at (W/2 + 308, H − 21), lies right of the title
        // picture (420 wide, centred); the song name starts at W/2 − 186, under it.
        const engine::Rect artist{{540, 1136 - 32}, {88, 22}};
        int bright = 0;
        for (int y = 0; y < static_cast<int>(artist.size.height); ++y) {
            for (int x = 0; x < static_cast<int>(artist.size.width); ++x) {
                const engine::Color4B c = testsupport::colourAt(
                    shot, {artist.origin.x + static_cast<float>(x), artist.origin.y + static_cast<float>(y)});
                bright += c.g > 24 ? 1 : 0;
            }
        }
        EXPECT_EQ(bright, 0) << "the artist's name shows through beside the title";
        // The title itself is drawn in the accent colour.
        EXPECT_GT(testsupport::pixelsOf(shot, {{140, 1136 - 80}, {360, 64}}, {56, 195, 253, 255}, 40), 100);
    }
}

// Enter pressed while the play screen fades in is not lost: once the screen is there, it presses
// the options panel's Play, as it would a moment later.
TEST_F(PlayOptionsTest, EnterDuringTheFadeIntoThePlayPressesPlayOnceTheScreenIsThere) {
    ASSERT_NE(openCover(1), nullptr);
    engine::Director& director = engine::Director::instance();
    press("Return");  // Select on the cover: the count-in, then the fade to the play screen
    bool pressedDuringFade = false;
    for (int i = 0; i < 10 * 60 && !pressedDuringFade; ++i) {
        step();
        if (director.isInTransition() && findFirst<GameScene>(content()) != nullptr) {
            // The count-in fades through black into the play screen.
            press("Return");
            pressedDuringFade = true;
        }
    }
    ASSERT_TRUE(pressedDuringFade);
    GameScene* play = nullptr;
    for (int i = 0; i < 10 * 60 && (play == nullptr || director.isInTransition()); ++i) {
        step();
        play = findFirst<GameScene>(content());
    }
    ASSERT_NE(play, nullptr);
    step(10);
    EXPECT_TRUE(play->isPlayStarted());
}

}  // namespace

// Escape on the options panel goes back to where the play was chosen: the song list of its
// artist, the difficulties, and the cover of the same song and difficulty; a second Escape during
// the fade changes nothing more.
TEST_F(PlayOptionsTest, EscapeOnTheOptionsPanelGoesBackToTheSongCover) {
    ASSERT_NE(openCover(1), nullptr);
    ASSERT_NE(startPlayScreen(), nullptr);
    step(90);
    press("Escape");
    press("Escape");
    MusicSelect* screen = nullptr;
    for (int i = 0; i < 5 * 60 && !screen; ++i) {
        step();
        if (!engine::Director::instance().isInTransition()) {
            screen = findFirst<MusicSelect>(content());
        }
    }
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(findFirst<GameScene>(content()), nullptr);
    EXPECT_EQ(screen->getViewState(), MusicSelect::kDifficultyView);
    MusicCover* cover = findFirst<MusicCover>(screen);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(BridgeData::sharedData()->getSelectMusic().at("id").asInt(), 2);
    EXPECT_EQ(BridgeData::sharedData()->getDifficulty(), 1);  // the second row: Easy
    EXPECT_FALSE(BridgeData::sharedData()->getReopenCover());
    // The cover works as one opened by hand: its Select starts the play again.
    ASSERT_NE(startPlayScreen(), nullptr);
}
