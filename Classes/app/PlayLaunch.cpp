/*
 * Turns a command-line request into a running play: reads the catalogue, picks and checks the
 * song, loads the touch script, and after that writes the choice into the shared BridgeData and
 * runs the game scene. Refusals found in start leave through fail before the shared state is
 * written, so a refused start does not disturb it. findSong works on the text it is given and
 * leaves the file reading to start.
 */
#include "app/PlayLaunch.h"

#include <cstdio>
#include <exception>

#include <picojson.h>

#include "app/AppDelegate.h"
#include "engine/Director.h"
#include "engine/FileRead.h"
#include "engine/FileUtils.h"
#include "engine/Utf8.h"
#include "play/GameScene.h"
#include "play/auto/PlayAutomation.h"
#include "play/auto/TouchScript.h"
#include "result/ResultScene.h"
#include "shared/BridgeData.h"

namespace {

constexpr int kExitRefused = 2;
constexpr const char* kCatalogue = "catalogue.json";
// Thousands of songs take a few hundred KiB; a larger file is not read.
constexpr size_t kMaxCatalogueBytes = 8 << 20;

// Returns false in every case, so a caller can print, ask for exit status 2 and leave in a single
// return statement.
bool fail(const std::string& message) {
    std::fprintf(stderr, "velnari: %s\n", message.c_str());
    AppDelegate::requestQuit(kExitRefused);
    return false;
}

}  // namespace

// Walks the songs in order and returns the first match, so of two records with the same id the
// later one is not reached. Every empty return sets the error.
engine::VariantMap PlayLaunch::findSong(const std::string& catalogueJson, int songId, std::string& error) {
    picojson::value root;
    std::string e;
    try {
        // picojson reports a failure as text and success as an empty string; the text may quote
        // the catalogue, so it is cut and escaped before it is shown.
        e = picojson::parse(root, catalogueJson);
    } catch (const std::exception&) {
        // picojson will not hold a number that overflows a double (1e999).
        e = "a number is too large";
    }
    if (!e.empty() || !root.is<picojson::object>()) {
        error = "the catalogue cannot be read: " +
                (e.empty() ? std::string("not an object") : engine::utf8Excerpt(e, 200));
        return {};
    }
    const picojson::object& o = root.get<picojson::object>();
    const auto songs = o.find("songs");
    if (songs == o.end() || !songs->second.is<picojson::array>()) {
        error = "the catalogue has no songs";
        return {};
    }
    const picojson::array& list = songs->second.get<picojson::array>();
    for (size_t i = 0; i < list.size(); ++i) {
        std::string refusal;
        engine::VariantMap record = BridgeData::songRecord(list[i], &refusal);
        if (!refusal.empty()) {
            // Said as a song that cannot be played is; the record is never clamped into another song.
            std::fprintf(stderr, "velnari: catalogue.json: song record %zu is refused: %s\n", i + 1,
                         refusal.c_str());
            continue;
        }
        const auto id = record.find("id");
        // Without an id a record cannot be asked for, and it is passed over for id 0 as well.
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
    // The demo overrides a song and difficulty given with it: id 0 takes the first usable song, at
    // difficulty 2.
    const int songId = options.demo ? 0 : options.playSongId;
    const int difficulty = options.demo ? 2 : options.playDifficulty;
    std::string error;
    engine::FileUtils& files = engine::FileUtils::instance();
    std::string path = files.fullPathFor(kCatalogue);
    if (path.empty()) {
        // Nothing was found, so this names the place where the file was expected, and the failed
        // read below can report that path.
        path = (files.searchPaths().empty() ? std::string() : files.searchPaths().front()) + kCatalogue;
    }
    std::string catalogue;
    std::string reason;
    if (engine::readRegularFile(path, kMaxCatalogueBytes, catalogue, &reason) != engine::FileRead::Read) {
        return fail("the catalogue " + engine::utf8Excerpt(path, 300) + " " + reason);
    }
    engine::VariantMap song = findSong(catalogue, songId, error);
    if (song.empty()) {
        return fail(error);
    }
    if (const std::string why = GameScene::refusalOf(song); !why.empty()) {
        return fail("song " + std::to_string(song["id"].asInt()) + " cannot be played: " + why);
    }
    TouchScript script;
    if (!options.inputFile.empty()) {
        // Loaded before the shared state is touched, since a bad script refuses the play.
        script = TouchScript::load(options.inputFile);
        if (!script.ok()) {
            std::fprintf(stderr, "%s", script.describeProblems(options.inputFile).c_str());
            return fail("the input script cannot be played");
        }
    }
    BridgeData* bridge = BridgeData::sharedData();
    bridge->setSelectMusic(song);
    bridge->setDifficulty(difficulty);
    // The result is held by reference: the assignment clears what an earlier play left in the
    // shared object.
    PlayResult& result = bridge->getCurrentResult();
    result = PlayResult{};

    const bool autoplay = options.autoplay || options.demo;
    // Autoplay wins over a script when both are given. A headless run with neither gets no fingers
    // but is still automated, and a plain play in a window installs nothing.
    if (autoplay || !options.inputFile.empty() || options.headless) {
        PlayAutomation::install(autoplay                     ? PlayAutomation::Fingers::Autoplay
                                : !options.inputFile.empty() ? PlayAutomation::Fingers::Script
                                                             : PlayAutomation::Fingers::None,
                                std::move(script), options.headless);
    }
    if (options.exitAfterResult) {
        // Set before the scene runs, so it is in place by the time a result screen is built.
        ResultScene::setBuiltHandler([](ResultScene&) { AppDelegate::requestQuit(0); });
    }
    engine::Director::instance().runWithScene(GameScene::scene());
    return true;
}
