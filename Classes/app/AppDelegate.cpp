#include "app/AppDelegate.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/NotBuiltScene.h"
#include "app/PlayLaunch.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "play/KeyLanes.h"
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
    KeyLanes::install();
    runFirstScreen();
    return true;
}

void AppDelegate::loadSharedSoundBank() {
    // The music, effect and touch players each read the shared bank from their own slot.
    for (const int slot : {terms::kMusicPlayer, terms::kEffectPlayer, terms::kTouchPlayer}) {
        if (!criadx2le::loadAcbFile(slot, kSharedBankAcb, kSharedBankAwb)) {
            std::fprintf(stderr, "velnari: cannot load the sound bank %s into slot %d\n", kSharedBankAcb,
                         slot);
        }
    }
}

void AppDelegate::runFirstScreen() {
    engine::Director& director = engine::Director::instance();
    // Straight into a play; until the title and the menus exist, the demo is a play too.
    if (options_.play || options_.demo) {
        if (!PlayLaunch::start(options_)) {
            director.runWithScene(engine::Scene::create());
        }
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
