#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ServerProcess.h"

namespace servertest {

// A player as the device knows it: pass, entry and name from registration, and the session code
// of this run.
struct Player {
    std::string pass, entry, name, code;
    long long id = 0;
};

// A catalogue of two songs: song 1 with note counts 10, 20 and 30 for its three charts, song 2
// without any (so the note check is skipped for it).
std::string testCatalogue();

// A 40-character pass or 16-character code from the 62-character alphabet, different for each n.
std::string token(size_t length, unsigned n);

// Registers, fetches the number and logs in on this server, as the game does; checks each step.
Player registeredPlayer(const ServerProcess& server, const std::string& name, unsigned n,
                        const std::string& from = "127.0.0.1");

// The real server on a fresh database with the test catalogue.
class ApiFixture : public ::testing::Test {
  protected:
    // The usual burst of 30 attempts an address, but nothing refilled while a test runs: however
    // slowly the requests go (a sanitizer build on a busy machine), the 31st is refused.
    static constexpr const char* kAttemptLimit = "30/0";

    void SetUp() override;
    void TearDown() override;

    // Registers, fetches the number and logs in, as the game does; asserts each step.
    Player newPlayer(const std::string& name, unsigned n, const std::string& from = "127.0.0.1");
    std::map<std::string, std::string> identity(const Player& p) const {
        return {{"player", std::to_string(p.id)}, {"code", p.code}};
    }
    // A result of song 1 on Normal (20 notes) with this many perfects and misses, as a game sends it.
    std::map<std::string, std::string> result(const Player& p, int perfect, int miss, long score) const;
    HttpReply rankingOf(int mid, int diff) const;

    TempFolder folder_;
    std::string catalogue_, data_, database_, log_;
    ServerProcess server_;
};

}  // namespace servertest
