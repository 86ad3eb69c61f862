#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ServerProcess.h"

namespace resulttest {

// A player registered and logged in on the real server by hand, as the game would.
struct ServerPlayer {
    int64_t id = 0;
    std::string name, code;
};

// A catalogue that the server takes, with the songs the tests play (no note counts, so the
// server does not check them against a chart).
std::string serverCatalogue(const std::vector<int>& songIds);

// Starts the server on a fresh SQLite database in `folder` with the catalogue of these songs, the
// submitted replays re-simulated on the charts of `charts` (an assets folder; "" for the packaged
// one); its log goes to folder/server.log.
bool startServer(servertest::ServerProcess& server, const servertest::TempFolder& folder,
                 const std::vector<int>& songIds, const std::string& charts = "");

// Registers, fetches the number and logs in; n makes the pass and code differ between players.
ServerPlayer newPlayer(const servertest::ServerProcess& server, const std::string& name, unsigned n);
// Submits a plausible result with this score (all perfects of `notes` notes otherwise).
int submit(const servertest::ServerProcess& server, const ServerPlayer& player, int songId, int difficulty,
           int64_t score, int notes);

struct Entry {
    int64_t player = 0;
    std::string name;
    int64_t score = 0;
};
// The server's ranking of a song and difficulty, best first.
std::vector<Entry> rankingOf(const servertest::ServerProcess& server, int songId, int difficulty);

// How many requests to an endpoint the server's log shows. The server writes a request's line
// just after its reply, so this waits (up to 5 s) for at least `expected` lines before counting.
int requestsIn(const std::string& logFile, const std::string& endpoint, int expected);

}  // namespace resulttest
