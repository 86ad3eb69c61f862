/*
 * Drives a real server process from the tests through the same PHP endpoints for registering,
 * logging in, submitting and ranking. startServer has to come first, then newPlayer, whose id and
 * code are what submit sends to identify the player; rankingOf reads back what the server made of
 * the submissions. Nothing here asserts: a failure comes back as a value (false, id 0, a status,
 * an empty list, a low count) for the calling test to check.
 */
#include "ServerPlayers.h"

#include <picojson.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace resulttest {

namespace {

// The same length and n always give the same text, so runs are repeatable. A shorter token is a
// prefix of a longer one with the same n.
std::string token(size_t length, unsigned n) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    unsigned state = n * 2654435761u + 977u;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes the high bits because the low bits of such a generator repeat after a short cycle;
        // 62 is the alphabet's length.
        out += alphabet[(state >> 16) % 62];
    }
    return out;
}

// Gives 0 for a reply that is not JSON, not an object, or has no integer id; a missing key reads
// as null and fails the last check.
int64_t idOf(const servertest::HttpReply& reply) {
    picojson::value v;
    if (!picojson::parse(v, reply.body).empty() || !v.is<picojson::object>() || !v.get("id").is<int64_t>()) {
        return 0;
    }
    return v.get("id").get<int64_t>();
}

}  // namespace

std::string serverCatalogue(const std::vector<int>& songIds) {
    std::string songs;
    for (const int id : songIds) {
        songs +=
            (songs.empty() ? "" : ",") + std::string("{\"id\":") + std::to_string(id) +
            ",\"grp\":1,\"art\":1,\"pack\":1,\"music\":1,\"release\":0,\"title\":\"Test\",\"artist\":\"A\","
            "\"artist_e\":\"A\",\"bpm\":\"100\",\"v1\":1,\"v2\":1,\"v3\":1,\"preview\":0,\"end\":0}";
    }
    return "{\"artists\":[],\"songs\":[" + songs + "],\"packs\":[],\"version\":[{\"iOS\":4,\"android\":4}]}";
}

bool startServer(servertest::ServerProcess& server, const servertest::TempFolder& folder,
                 const std::vector<int>& songIds, const std::string& charts) {
    const std::string catalogue = folder.path() + "/server-catalogue.json";
    // Written before the start, since the server is only handed the path.
    servertest::writeFile(catalogue, serverCatalogue(songIds));
    std::vector<std::string> options = {
        "--no-require-replay", "--rank-autoplay", "--data",     folder.path() + "/server",
        "--catalogue",         catalogue,         "--database", "sqlite:" + folder.path() + "/server.db"};
    if (!charts.empty()) {
        options.insert(options.end(), {"--charts", charts});
    }
    return server.start(options, folder.path() + "/server.log");
}

ServerPlayer newPlayer(const servertest::ServerProcess& server, const std::string& name, unsigned n) {
    const std::string pass = token(40, n);
    // The suffix runs from 10 to 59, so it keeps two digits: n = 7 gives 17, and n = 57 gives 17
    // again.
    const std::string entry = "202612241200" + std::to_string(10 + n % 50);
    ServerPlayer player;
    player.name = name;
    // The shift by 1000 keeps the code from being simply the first 16 characters of the pass.
    player.code = token(16, n + 1000);
    server.post(
        "setEntry.php",
        {{"name", name}, {"pass", pass}, {"entry", entry}, {"os", "other"}, {"lang", "1"}, {"lcode", "en"}});
    // Pass and entry must be those just registered. The registration's own reply is not looked at.
    player.id = idOf(server.post(
        "login.php",
        {{"code", player.code}, {"entry", entry}, {"name", name}, {"pass", pass}, {"version", "4"}}));
    return player;
}

int submit(const servertest::ServerProcess& server, const ServerPlayer& player, int songId, int difficulty,
           int64_t score, int notes) {
    const std::string n = std::to_string(notes);
    return server
        .post("ranking.php", {{"player", std::to_string(player.id)},
                              {"code", player.code},
                              {"mid", std::to_string(songId)},
                              {"diff", std::to_string(difficulty)},
                              {"clear", "3"},
                              {"score", std::to_string(score)},
                              {"total", std::to_string(3 * notes)},
                              {"perfect", n},
                              {"great", "0"},
                              {"good", "0"},
                              {"miss", "0"},
                              {"chain", n}})
        .status;
}

std::vector<Entry> rankingOf(const servertest::ServerProcess& server, int songId, int difficulty) {
    // Asks as player 0, so no login is needed.
    const servertest::HttpReply reply = server.post("getRanking.php", {{"player", "0"},
                                                                       {"code", "0"},
                                                                       {"mid", std::to_string(songId)},
                                                                       {"diff", std::to_string(difficulty)},
                                                                       {"room", "1"}});
    std::vector<Entry> entries;
    picojson::value v;
    // An error reply and an empty ranking both end as an empty list.
    if (!picojson::parse(v, reply.body).empty() || !v.is<picojson::array>()) {
        return entries;
    }
    for (const picojson::value& e : v.get<picojson::array>()) {
        entries.push_back({e.get("player").get<int64_t>(), e.get("name").get<std::string>(),
                           e.get("score").get<int64_t>()});
    }
    return entries;
}

int requestsIn(const std::string& logFile, const std::string& endpoint, int expected) {
    // The slash and the closing space make the whole name match, so ranking.php does not count
    // getRanking.php.
    const std::string needle = " /php/" + endpoint + " ";
    const auto count = [&] {
        std::istringstream lines(servertest::readFile(logFile));
        int n = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find(needle) != std::string::npos) {
                ++n;
            }
        }
        return n;
    };
    // With expected 0 this does not wait at all. After a timeout the true, lower count is
    // returned.
    for (int wait = 0; wait < 500 && count() < expected; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return count();
}

}  // namespace resulttest
