#include "app/AppDelegate.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/NotBuiltScene.h"
#include "app/PlayLaunch.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Utf8.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/criadx2le.h"

namespace {

constexpr const char* kSharedBankAcb = "sound/se.acb";
constexpr const char* kSharedBankAwb = "sound/se.awb";
// A headless run with nothing scripted to play shows its first screen this long, then ends.
constexpr float kUnattendedSeconds = 2;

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
    }
    criadx2le::initialize();
    loadSharedSoundBank();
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
    // Straight into a play; until the title and the menus exist, the demo is a play too.
    if (options_.play || options_.demo) {
        // A play that cannot start ends the run before any screen is shown (and pictured).
        PlayLaunch::start(options_);
        return;
    }
    // The title screen comes first; until it exists, a notice says what is missing.
    for (const std::string& option : NotBuiltScene::unavailableOptions(options_)) {
        std::fprintf(stderr, "velnari: %s acts only with --play while the title screen is not built\n",
                     option.c_str());
    }
    director.runWithScene(NotBuiltScene::scene(options_));
    if (options_.headless) {
        director.getScheduler().schedule([](float) { requestQuit(0); }, nullptr, 0, 0, kUnattendedSeconds,
                                         "unattended-end");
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
