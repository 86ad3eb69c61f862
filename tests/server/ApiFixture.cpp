/*
 * Gives each test a real server process with its own folder, catalogue and fresh database, and
 * talks to it through HTTP requests. Set-up writes the files before it starts the server, and
 * tear-down expects the server to end cleanly on SIGTERM. Players are made by the same three
 * requests in order: register, ask for the id, log in. The resulting `Player` then supplies the
 * identity fields from which a score submission is built. Failures print the server's log or
 * reply.
 */
#include "ApiFixture.h"

#include "TestDatabase.h"

namespace servertest {

// Two songs by one artist: the first has note counts and a title with characters that are special
// in HTML, the second has neither.
std::string testCatalogue() {
    return R"({"artists":[{"id":1,"artist":"A","artist_e":"A","link":"","release":1}],
"songs":[{"id":1,"grp":1,"art":1,"pack":1,"music":1,"release":1,"title":"First <Song> & Co","artist":"A",
"artist_e":"A","bpm":"120","v1":1,"v2":2,"v3":3,"preview":0,"end":1000,"note_counts":[10,20,30]},
{"id":2,"grp":1,"art":2,"pack":1,"music":2,"release":1,"title":"Second","artist":"A","artist_e":"A",
"bpm":"140","v1":1,"v2":2,"v3":3,"preview":0,"end":1000}],
"packs":[{"id":1,"grp":1,"pack":1,"detail":"P","detail_e":"P","release":1}],
"version":[{"iOS":3,"android":3,"i_url":"","a_url":""},{"iOS":4,"android":4,"i_url":"i","a_url":"a"}]})";
}

// Makes repeatable text from `n`. The same `n` gives the same characters, so a shorter token is
// the start of a longer one; the password below therefore uses a shifted `n`.
std::string token(size_t length, unsigned n) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    unsigned state = n * 2654435761u + 12345u;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes the higher bits, because the low bits of such a generator repeat quickly. The 62
        // leaves out the array's closing zero.
        out += alphabet[(state >> 16) % 62];
    }
    return out;
}

void ApiFixture::SetUp() {
    ASSERT_FALSE(folder_.path().empty());
    catalogue_ = folder_.path() + "/catalogue.json";
    writeFile(catalogue_, testCatalogue());
    data_ = folder_.path() + "/data";
    log_ = folder_.path() + "/server.log";
    database_ = TestDatabase::fresh();
    ASSERT_FALSE(database_.empty());
    ASSERT_TRUE(server_.start({"--no-require-replay", "--data", data_, "--catalogue", catalogue_,
                               "--database", database_, "--attempt-limit", kAttemptLimit},
                              log_))
        << readFile(log_);
}

void ApiFixture::TearDown() {
    // False when a test has already stopped the server or set-up failed before starting it.
    if (server_.running()) {
        EXPECT_EQ(server_.stop(SIGTERM), 0) << readFile(log_);
    }
}

Player ApiFixture::newPlayer(const std::string& name, unsigned n, const std::string& from) {
    return registeredPlayer(server_, name, n, from);
}

Player registeredPlayer(const ServerProcess& server, const std::string& name, unsigned n,
                        const std::string& from) {
    // The code's last part has six digits for any `n`: 7 gives 100007. It repeats after 100000
    // players. The id stays 0 until the server reports it.
    Player p{token(40, n), "20261224" + std::to_string(100000 + n % 100000), name, token(16, n + 7777), 0};
    const auto made = server.post("setEntry.php",
                                  {{"entry", p.entry},
                                   {"lang", "1"},
                                   {"lcode", "en"},
                                   {"name", name},
                                   {"os", "other"},
                                   {"pass", p.pass}},
                                  from);
    EXPECT_EQ(made.status, 200) << made.body;
    const auto number = server.post("getEntry.php", {{"entry", p.entry}, {"pass", p.pass}}, from);
    EXPECT_EQ(number.status, 200);
    EXPECT_EQ(number.body.rfind("{\"id\":", 0), 0u) << number.body;
    // Skips the six characters `{"id":` checked above; parsing stops at the closing brace.
    p.id = std::atoll(number.body.c_str() + 6);
    const auto login = server.post(
        "login.php",
        {{"code", p.code}, {"entry", p.entry}, {"name", name}, {"pass", p.pass}, {"version", "0.1.0"}}, from);
    EXPECT_EQ(login.body, "{\"id\":" + std::to_string(p.id) + "}");
    return p;
}

std::map<std::string, std::string> ApiFixture::result(const Player& p, int perfect, int miss,
                                                      long score) const {
    auto fields = identity(p);
    // With no greats or goods, 50 perfects give a total of 150 and a chain of 50. The score is
    // sent as given. `insert` keeps fields that `identity` has already set.
    fields.insert({{"mid", "1"},
                   {"diff", "2"},
                   {"clear", "3"},
                   {"score", std::to_string(score)},
                   {"total", std::to_string(3 * perfect)},
                   {"perfect", std::to_string(perfect)},
                   {"great", "0"},
                   {"good", "0"},
                   {"miss", std::to_string(miss)},
                   {"chain", std::to_string(perfect)}});
    return fields;
}

HttpReply ApiFixture::rankingOf(int mid, int diff) const {
    // Sends no entry or pass, so a test can ask without registering a player.
    return server_.post("getRanking.php", {{"code", "x"},
                                           {"diff", std::to_string(diff)},
                                           {"mid", std::to_string(mid)},
                                           {"player", "0"},
                                           {"room", "1"}});
}

}  // namespace servertest
