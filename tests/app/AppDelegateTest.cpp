/*
 * Launches AppDelegate against a headless window and checks what the launch leaves in process-wide
 * state: the director, BridgeData and the loaded sound banks. That state outlives a test, so the
 * fixture prepares the director, window and audio output beforehand and undoes its own part
 * afterwards, while the tests release the bank slots themselves. One test follows a normal start
 * into the title and through background and foreground; the other repeats a direct play launch
 * under different language settings.
 */
#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../sdl/HeadlessWindow.h"
#include "../services/TempDir.h"
#include "app/TitleScene.h"
#include "audio/Output.h"
#include "engine/Engine.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/UserDefault.h"
#include "sdl/Window.h"
#include "shared/BridgeData.h"
#include "shared/criadx2le.h"

namespace {

class AppDelegateStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* source = std::getenv("VELNARI_SOURCE_DIR");
        // The environment variable wins over the source folder fixed at build time.
        assets = std::string(source ? source : VELNARI_SOURCE_ROOT) + "/assets/";
        // Skipping returns from SetUp with window still null; TearDown runs all the same and has
        // to cope with that.
        if (!std::filesystem::exists(assets + "sound/se.acb")) {
            GTEST_SKIP() << "the packaged content is not built (scripts/build-content)";
        }
        engine::FileUtils::instance().setSearchPaths({assets});
        window = openHeadlessWindow(768, 1024);
        // A fatal assertion, since the lines below dereference the window.
        ASSERT_NE(window, nullptr);
        director.setFrameSize(window->frameSize());
        director.setRenderer(&window->renderer());
        audio::selectOutput(std::make_shared<audio::NullOutput>());
    }
    void TearDown() override {
        // The title's catalogue request may still be out: drop it with its reference, as the
        // program does when it ends.
        engine::HttpClient::getInstance()->shutdown();
        // The director goes before the window because it holds a pointer to the window's renderer;
        // that pointer is cleared before the window is destroyed, or it would dangle.
        director.reset();
        director.setRenderer(nullptr);
        // A launch changes the design size (to 640 x 853.33 in the first test), so it is put back
        // for the tests that follow.
        director.setDesignResolutionSize(640, 1136);
        window.reset();
        engine::FileUtils::instance().setSearchPaths({});
    }

    engine::Director& director = engine::Director::instance();
    std::unique_ptr<sdl::Window> window;
    std::string assets;
};

TEST_F(AppDelegateStartTest, StartsWithTheViewSettingsTheSharedBankAndTheFirstScreen) {
    LaunchOptions options;
    options.serverUrl = "http://127.0.0.1:9/game/";
    AppDelegate app(options);
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_EQ(BridgeData::sharedData()->getServerUrl(), "http://127.0.0.1:9/game/");
    // The PHP address is the server address with php/ added, which depends on the trailing slash
    // given above.
    EXPECT_EQ(BridgeData::sharedData()->getPhpUrl(), "http://127.0.0.1:9/game/php/");
    // A 4:3 frame: 1024 × 640 / 768 = 853.33, filling the frame.
    EXPECT_FLOAT_EQ(director.getDesignResolutionSize().width, 640);
    EXPECT_NEAR(director.getDesignResolutionSize().height, 853.333, 0.001);
    EXPECT_DOUBLE_EQ(director.getAnimationInterval(), 1.0 / 60);
    for (const int slot : {1, 2, 3}) {
        EXPECT_TRUE(criadx2le::alreadyLoadAcbFile(slot)) << slot;
    }
    EXPECT_FALSE(criadx2le::alreadyLoadAcbFile(terms::kSongPlayer));  // the song slot is the screens' own
    director.mainLoop(1.0f / 60);
    engine::Scene* scene = director.getRunningScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_FALSE(scene->getChildren().empty());
    // The title is looked for as the scene's first child, not as the scene itself.
    EXPECT_NE(dynamic_cast<TitleScene*>(scene->getChildren().front().get()), nullptr);

    // The background freezes the frame loop; the foreground lets it go on.
    app.applicationDidEnterBackground();
    EXPECT_FALSE(director.isAnimating());
    // The frame counter shows the freeze: a loop call while stopped leaves it alone, and one after
    // the return raises it by exactly one.
    const uint64_t frames = director.getTotalFrames();
    director.mainLoop(1.0f / 60);
    EXPECT_EQ(director.getTotalFrames(), frames);
    app.applicationWillEnterForeground();
    EXPECT_TRUE(director.isAnimating());
    director.mainLoop(1.0f / 60);
    EXPECT_EQ(director.getTotalFrames(), frames + 1);
    // The fixture does not unload the banks, so they are released here before another launch fills
    // the same slots.
    for (const int slot : {1, 2, 3}) {
        criadx2le::releaseAcbFile(slot);
    }
}

// A stored language beats the locale: ja_JP with 1 stored gives 1, and en_GB with 0 stored gives
// 0. With nothing stored the locale decides, en_US giving 1 and ja_JP giving 0.
TEST_F(AppDelegateStartTest, APlayShowsTheLanguageOfThePreferencesElseOfTheDevice) {
    TempDir data;
    engine::FileUtils::instance().setWritablePath(data.path());
    struct Case {
        const char* locale;
        int stored;  // -1: nothing stored
        int language;
    };
    for (const Case c : {Case{"en_US.UTF-8", -1, 1}, Case{"ja_JP.UTF-8", -1, 0}, Case{"ja_JP.UTF-8", 1, 1},
                         Case{"en_GB.UTF-8", 0, 0}}) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.stored));
        ::setenv("LC_ALL", c.locale, 1);
        // The key is removed, not set to -1, so that the launch meets a preference that really is
        // absent.
        if (c.stored < 0) {
            engine::UserDefault::instance().removeKey("language");
        } else {
            engine::UserDefault::instance().setIntegerForKey("language", c.stored);
        }
        // BridgeData is shared across the loop; without the reset, the language of one case could
        // still be there in the next.
        BridgeData::sharedData()->resetForTesting();
        LaunchOptions options;
        options.play = true;
        options.playSongId = 1;
        options.playDifficulty = 1;
        AppDelegate app(options);
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        EXPECT_EQ(BridgeData::sharedData()->getLanguage(), c.language);
        EXPECT_EQ(BridgeData::sharedData()->getSessionCode().size(), 16u);
        // Ends this case's scene and then frees its banks, so the next launch in the loop starts
        // without them.
        director.reset();
        for (const int slot : {1, 2, 3}) {
            criadx2le::releaseAcbFile(slot);
        }
    }
    ::unsetenv("LC_ALL");
    // Like the locale variable, the stored language would otherwise carry over into later tests in
    // this process.
    engine::UserDefault::instance().removeKey("language");
}

}  // namespace
