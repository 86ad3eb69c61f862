#include "app/AppDelegate.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/DemoPlayer.h"
#include "app/HeadlessVisit.h"
#include "app/PlayLaunch.h"
#include "app/TitleScene.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "engine/Scene.h"
#include "engine/Utf8.h"
#include "play/KeyLanes.h"
#include "play/auto/PlayAutomation.h"
#include "result/ResultScene.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/criadx2le.h"

namespace {

constexpr const char* kSharedBankAcb = "sound/se.acb";
constexpr const char* kSharedBankAwb = "sound/se.awb";

bool quitFlag = false;
int quitStatus = 0;

}  // namespace

AppDelegate::AppDelegate(LaunchOptions options) : options_(std::move(options)) {}

float AppDelegate::designHeightFor(engine::Size frame) {
    if (!(frame.width > 0 && frame.height > 0)) {
        return kMaxDesignHeight;
    }
    return std::min(frame.height * (kDesignWidth / frame.width), kMaxDesignHeight);
}

bool AppDelegate::applicationDidFinishLaunching() {
    engine::Director& director = engine::Director::instance();
    // The view is the program's window, made before this with the name and surface asked for
    // above; our engine has no statistics display to switch off.
    director.setAnimationInterval(1.0 / 60);
    director.setDesignResolutionSize(kDesignWidth, designHeightFor(director.getFrameSize()));

    if (!options_.serverUrl.empty()) {
        BridgeData::sharedData()->setServerUrl(options_.serverUrl);
        // The player chose this server: it may be reached over plain http (a LAN server, say).
        engine::HttpClient::getInstance()->allowPlainHttp(options_.serverUrl);
    }
    criadx2le::initialize();
    loadSharedSoundBank();
    KeyLanes::install();
    runFirstScreen();
    return true;
}

void AppDelegate::loadSharedSoundBank() {
    // The music, effect and touch players each read the shared bank from their own slot; a bank
    // that cannot be loaded fails the same way in each, and is said once.
    bool said = false;
    for (const int slot : {1, 2, 3}) {
        if (!criadx2le::loadAcbFile(slot, kSharedBankAcb, kSharedBankAwb) && !said) {
            std::fprintf(stderr, "velnari: the effect bank cannot be loaded: %s\n",
                         engine::utf8Excerpt(criadx2le::loadError(), 300).c_str());
            said = true;
        }
    }
}

void AppDelegate::runFirstScreen() {
    engine::Director& director = engine::Director::instance();
    // Settings and identity as the title loads them, in every run: a play shows the language and
    // the touch sounds that the player chose.
    // The demo walks the way a player does, from the title, tapping like a finger.
    if (options_.demo) {
        director.runWithScene(TitleScene::scene());
        PlayAutomation::install(PlayAutomation::Fingers::Autoplay, {}, options_.headless);
        DemoPlayer::install(options_.headless);
        if (options_.exitAfterResult) {
            ResultScene::setBuiltHandler([](ResultScene&) { requestQuit(0); });
        }
        return;
    }
    if (options_.play) {
        TitleScene::loadStoredData();
        // A play that cannot start ends the run before any screen is shown (and pictured).
        PlayLaunch::start(options_);
        return;
    }
    for (const char* option :
         {options_.autoplay ? "--autoplay" : nullptr, !options_.inputFile.empty() ? "--input" : nullptr,
          options_.exitAfterResult ? "--exit-after-result" : nullptr}) {
        if (option) {
            std::fprintf(stderr, "velnari: %s acts only in a play (--play or --demo)\n", option);
        }
    }
    director.runWithScene(TitleScene::scene());
    if (options_.headless) {
        HeadlessVisit::install();
    }
}

void AppDelegate::requestQuit(int exitStatus) {
    quitFlag = true;
    quitStatus = exitStatus;
}

bool AppDelegate::quitRequested() {
    return quitFlag;
}

int AppDelegate::exitStatus() {
    return quitStatus;
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director::instance().stopAnimation();
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::instance().startAnimation();
}
