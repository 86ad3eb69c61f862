/*
 * Starts a play straight from the launch options. start() settles the song and difficulty, checks
 * the replay, catalogue, song record and input script, and only then writes the choice into the
 * shared BridgeData, so a refused start leaves the selection there as it was. After that it
 * installs the automation, shows an empty scene and lets PlayLogin open the play screen. Refusals
 * go through fail(), and an unattended run ends through quitWhenSettled().
 */
#include "app/PlayLaunch.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include <picojson.h>

#include "app/AppDelegate.h"
#include "app/PlayLogin.h"
#include "engine/Director.h"
#include "engine/FileRead.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Utf8.h"
#include "play/GameScene.h"
#include "play/auto/PlayAutomation.h"
#include "play/auto/TouchScript.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayReader.h"
#include "result/Outbox.h"
#include "result/ResultScene.h"
#include "shared/BridgeData.h"
#include "shared/RequestProblem.h"
#include "shared/Vornix.h"

namespace {

constexpr int kExitRefused = 2;
constexpr int kSettleSeconds = 90;
constexpr const char* kCatalogue = "catalogue.json";
// Thousands of songs take a few hundred KiB; a larger file is not read.
constexpr size_t kMaxCatalogueBytes = 8 << 20;

// Gives back false so that start() can report, ask for the quit and return in one statement.
// Status 2 sets a refused start apart from a run that ended normally with 0.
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
    // Interval 0 asks again in each frame. The check only polls, so the result screen goes on
    // running while the answers come in.
    engine::Director::instance().getScheduler().schedule(
        [deadline](float) {
            // Both have to hold: the outbox is not part of the count of pending requests, and the
            // ranking query is not part of the outbox.
            const bool settled =
                !Outbox::isFlushing() && engine::HttpClient::getInstance()->pendingCount() == 0;
            if (!settled && std::chrono::steady_clock::now() < deadline) {
                return;
            }
            if (!settled) {
                std::fprintf(stderr,
                             "velnari: the server did not answer in %d s (%s); the result waits to be sent\n",
                             kSettleSeconds, RequestProblem::lastOr("no reply yet").c_str());
            }
            // A passed deadline ends with status 0 too: the result is stored and waits to be sent,
            // so a slow server does not make the run a failure.
            AppDelegate::requestQuit(0);
        },
        nullptr, 0, engine::Node::kRepeatForever, 0, "result-settled");
}

}  // namespace

// Goes through the songs in file order and returns the first match, so of two records with the
// same id the earlier one wins. An empty map means failure, and only then is error set. Id 0 takes
// the first usable record, not simply the first: if record 1 is refused and record 2 has id 7,
// song 7 is returned.
engine::VariantMap PlayLaunch::findSong(const std::string& catalogueJson, int songId, std::string& error) {
    picojson::value root;
    std::string e;
    try {
        e = picojson::parse(root, catalogueJson);
    } catch (const std::exception&) {
        // picojson will not hold a number that overflows a double (1e999).
        e = "a number is too large";
    }
    // An empty e here means the text was valid JSON whose top level is something other than an
    // object, which is why the message below tells the two cases apart.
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
        // One bad record costs only itself; the search goes on. Records are counted from 1 in the
        // message, so list[0] is record 1.
        if (!refusal.empty()) {
            // Said as a song that cannot be played is; the record is never clamped into another song.
            std::fprintf(stderr, "velnari: catalogue.json: song record %zu is refused: %s\n", i + 1,
                         refusal.c_str());
            continue;
        }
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
    // A demo ignores the song and difficulty given and takes the first usable song at difficulty
    // 2. A replay, read below, overrides both.
    int songId = options.demo ? 0 : options.playSongId;
    int difficulty = options.demo ? 2 : options.playDifficulty;
    engine::FileUtils& files = engine::FileUtils::instance();
    std::string replay;
    if (!options.replayFile.empty()) {
        std::string reason;
        if (engine::readRegularFile(options.replayFile, replayformat::kMaxFileBytes, replay, &reason) !=
            engine::FileRead::Read) {
            return fail("the replay " + engine::utf8Excerpt(options.replayFile, 300) + " " + reason);
        }
        // The replay is read twice. The first pass has no chart and serves to get the header,
        // whose song and difficulty name the chart file; the second is given that chart's text as
        // well, and its outcome is the one that counts. If the first pass fails, its error is the
        // one reported.
        ReplayRead read = ReplayReader::read(replay);
        if (read.replay) {
            // A replay plays only on the chart it was played on.
            char chart[32];
            // Song 12 at difficulty 3 gives "note/12-3.bms".
            std::snprintf(chart, sizeof chart, "note/%i-%i.bms", read.replay->header.songId,
                          read.replay->header.difficulty);
            const std::string full = files.fullPathFor(chart);
            std::string text;
            Vornix::readChartFile(full.empty() ? chart : full, text, reason);
            read = ReplayReader::read(replay, text);
        }
        if (!read.replay) {
            return fail("the replay " + engine::utf8Excerpt(options.replayFile, 300) +
                        " cannot be played: " + read.error);
        }
        songId = read.replay->header.songId;
        difficulty = read.replay->header.difficulty;
    }
    std::string error;
    std::string path = files.fullPathFor(kCatalogue);
    if (path.empty()) {
        // With no catalogue found, a path in the first search folder is made up, so that the
        // failed read below can name a place where the file was expected.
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
    // Asked before the play screen exists, so that a song it would refuse ends the run with a
    // message.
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
    // From here on nothing refuses the start. The result is cleared through the reference, in the
    // bridge's own object, so no score of an earlier play is carried over. The replay is set even
    // when it is empty, which replaces one set before.
    bridge->setSelectMusic(song);
    bridge->setDifficulty(difficulty);
    PlayResult& result = bridge->getCurrentResult();
    result = PlayResult{};
    bridge->setWatchedReplay(replay);

    const bool autoplay = options.autoplay || options.demo;
    if (autoplay || !options.inputFile.empty() || options.headless || !replay.empty()) {
        // Autoplay comes before a script when both are given. A headless run or a replay with
        // neither still gets the automation, with no fingers of its own.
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
    // True means that the start was accepted; the login may still be under way and the play screen
    // not yet open.
    return true;
}
