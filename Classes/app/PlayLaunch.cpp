#include "app/PlayLaunch.h"

#include <chrono>
#include <cstdio>

#include <picojson.h>

#include "app/AppDelegate.h"
#include "app/PlayLogin.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "play/GameScene.h"
#include "play/auto/PlayAutomation.h"
#include "play/auto/TouchScript.h"
#include "result/Outbox.h"
#include "result/ResultScene.h"
#include "shared/BridgeData.h"

namespace {

constexpr int kExitRefused = 2;
constexpr int kSettleSeconds = 90;

bool fail(const std::string& message) {
    std::fprintf(stderr, "velnari: %s\n", message.c_str());
    AppDelegate::requestQuit(kExitRefused);
    return false;
}

// The result is stored and on the screen; the run ends once the server has answered what the
// screen sent (the submissions and the ranking query), so that a headless run really submits.
// The client's time-outs bound each request; the deadline bounds the whole wait.
void quitWhenSettled() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSettleSeconds);
    engine::Director::instance().getScheduler().schedule(
        [deadline](float) {
            const bool settled =
                !Outbox::isFlushing() && engine::HttpClient::getInstance()->pendingCount() == 0;
            if (!settled && std::chrono::steady_clock::now() < deadline) {
                return;
            }
            if (!settled) {
                std::fprintf(stderr,
                             "velnari: the server did not answer in time; the result waits to be sent\n");
            }
            AppDelegate::requestQuit(0);
        },
        nullptr, 0, engine::Node::kRepeatForever, 0, "result-settled");
}

}  // namespace

engine::VariantMap PlayLaunch::findSong(const std::string& catalogueJson, int songId, std::string& error) {
    picojson::value root;
    if (const std::string e = picojson::parse(root, catalogueJson);
        !e.empty() || !root.is<picojson::object>()) {
        error = "the catalogue cannot be read: " + (e.empty() ? std::string("not an object") : e);
        return {};
    }
    const picojson::object& o = root.get<picojson::object>();
    const auto songs = o.find("songs");
    if (songs == o.end() || !songs->second.is<picojson::array>()) {
        error = "the catalogue has no songs";
        return {};
    }
    for (const picojson::value& element : songs->second.get<picojson::array>()) {
        engine::VariantMap record = BridgeData::songRecord(element);
        const auto id = record.find("id");
        if (id == record.end()) {
            continue;
        }
        if (songId == 0 || id->second.asInt() == songId) {
            return record;
        }
    }
    error = songId == 0 ? "the catalogue has no songs"
                        : "there is no song " + std::to_string(songId) + " in the catalogue";
    return {};
}

bool PlayLaunch::start(const LaunchOptions& options) {
    const int songId = options.demo ? 0 : options.playSongId;
    const int difficulty = options.demo ? 2 : options.playDifficulty;
    std::string error;
    const std::string catalogue = engine::FileUtils::instance().readText("catalogue.json");
    engine::VariantMap song = findSong(catalogue, songId, error);
    if (song.empty()) {
        return fail(error);
    }
    if (const std::string why = GameScene::refusalOf(song); !why.empty()) {
        return fail("song " + std::to_string(song["id"].asInt()) + " cannot be played: " + why);
    }
    TouchScript script;
    if (!options.inputFile.empty()) {
        script = TouchScript::load(options.inputFile);
        if (!script.ok()) {
            std::fprintf(stderr, "%s", script.describeProblems(options.inputFile).c_str());
            return fail("the input script cannot be played");
        }
    }
    BridgeData* bridge = BridgeData::sharedData();
    bridge->setSelectMusic(song);
    bridge->setDifficulty(difficulty);
    PlayResult& result = bridge->getCurrentResult();
    result = PlayResult{};

    const bool autoplay = options.autoplay || options.demo;
    if (autoplay || !options.inputFile.empty() || options.headless) {
        PlayAutomation::install(autoplay                     ? PlayAutomation::Fingers::Autoplay
                                : !options.inputFile.empty() ? PlayAutomation::Fingers::Script
                                                             : PlayAutomation::Fingers::None,
                                std::move(script), options.headless);
    }
    if (options.exitAfterResult) {
        ResultScene::setBuiltHandler([](ResultScene&) { quitWhenSettled(); });
    }
    // The play opens once the player is logged in (or found unable to be), on an empty screen
    // meanwhile.
    engine::Director::instance().runWithScene(engine::Scene::create());
    PlayLogin::run([] { engine::Director::instance().replaceScene(GameScene::scene()); });
    return true;
}
