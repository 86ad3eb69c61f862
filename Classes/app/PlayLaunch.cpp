#include "app/PlayLaunch.h"

#include <cstdio>

#include <picojson.h>

#include "app/AppDelegate.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "play/GameScene.h"
#include "play/auto/PlayAutomation.h"
#include "play/auto/TouchScript.h"
#include "result/ResultScene.h"
#include "shared/BridgeData.h"

namespace {

constexpr int kExitRefused = 2;

bool fail(const std::string& message) {
    std::fprintf(stderr, "velnari: %s\n", message.c_str());
    AppDelegate::requestQuit(kExitRefused);
    return false;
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
        ResultScene::setBuiltHandler([](ResultScene&) { AppDelegate::requestQuit(0); });
    }
    engine::Director::instance().runWithScene(GameScene::scene());
    return true;
}
