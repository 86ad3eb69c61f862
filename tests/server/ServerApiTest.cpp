// The game's requests against the real velnari-server over loopback, on SQLite or PostgreSQL
// (the same tests run on both; see TestDatabase). Every expected figure follows from the server's
// rules: best score first, the earlier result first among equals, at most 100 entries.
#include <gtest/gtest.h>

#include <thread>

#include "ApiFixture.h"
#include "TestDatabase.h"

namespace servertest {
namespace {

// Drives a running server process over HTTP and compares statuses and JSON bodies with exact
// expected text. Players come from newPlayer, which registers and logs in; result and identity
// then build the fields for a post, and rankingOf reads the effect back, so a refusal is judged by
// the state it leaves as well as by its status. Expected player numbers are written out as
// constants, so the tests rely on an empty database at the start and on the order of registrations
// within the test. Attempts are counted per client address, which is why tests with many
// registrations choose their source addresses with care.
class ServerApi : public ApiFixture {};

TEST_F(ServerApi, RegistrationNumberFetchAndLoginEndToEnd) {
    const Player first = newPlayer("first", 1);
    const Player second = newPlayer("second", 2);
    // Numbers are handed out from 1 in the order of registration. This holds only on an empty
    // database, and the fixed numbers in the other tests rest on it too.
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(second.id, 2);
    // A new session code at the next start is accepted just the same.
    const auto again = server_.post("login.php", {{"code", token(16, 99)},
                                                  {"entry", first.entry},
                                                  {"name", "first"},
                                                  {"pass", first.pass},
                                                  {"version", "0.1.0"}});
    // The login answers with the number given at registration: still 1, although player 2 was made
    // in between.
    EXPECT_EQ(again.body, "{\"id\":1}");
}

TEST_F(ServerApi, ResentRegistrationMakesNoSecondPlayer) {
    const std::map<std::string, std::string> entry = {
        {"entry", "20261224120000"}, {"lang", "0"},   {"lcode", "ja"},
        {"name", "again"},           {"os", "other"}, {"pass", token(40, 5)}};
    // The same map is posted twice without a change, as a client would do that never saw the first
    // reply.
    const auto once = server_.post("setEntry.php", entry);
    const auto twice = server_.post("setEntry.php", entry);
    EXPECT_EQ(once.status, 200);
    EXPECT_EQ(twice.status, 200);
    // Equal bodies mean that the repeat is answered with the number already given, so a client can
    // simply send its registration again.
    EXPECT_EQ(once.body, twice.body);
    // Number 2 shows that the two posts above used up one number between them.
    EXPECT_EQ(newPlayer("next", 6).id, 2) << "the resent registration made a player of its own";
    // The same pass with another entry is someone else's pass: refused, and no player made.
    auto other = entry;
    // Only the last digit of the entry differs, so the 409 can come from nothing but the mismatch
    // with the entry already kept for this pass.
    other["entry"] = "20261224120001";
    EXPECT_EQ(server_.post("setEntry.php", other).status, 409);
    // Number 3 follows directly on 2, so the refused registration used up no number either.
    EXPECT_EQ(newPlayer("third", 7).id, 3);
}

TEST_F(ServerApi, NumberAndLoginAnswerNullForAnyOtherPassOrEntry) {
    const Player p = newPlayer("owner", 1);
    struct Case {
        std::string entry, pass;
    };
    // Each case has one half right: first the true entry with a pass nobody registered, then the
    // true pass with a different entry. Matching one of the two fields must not be enough.
    for (const Case& c : {Case{p.entry, token(40, 2)}, Case{"20261224000000", p.pass}}) {
        const auto number = server_.post("getEntry.php", {{"entry", c.entry}, {"pass", c.pass}});
        EXPECT_EQ(number.status, 200);
        // A pair that is not found is an ordinary 200 with the JSON value null, not an error
        // status. A client has to look at the body to tell the two apart.
        EXPECT_EQ(number.body, "null");
        const auto login = server_.post("login.php", {{"code", token(16, 3)},
                                                      {"entry", c.entry},
                                                      {"name", "owner"},
                                                      {"pass", c.pass},
                                                      {"version", "0.1.0"}});
        EXPECT_EQ(login.body, "null");
    }
}

TEST_F(ServerApi, WrongOrStaleSessionCodeIsRefusedAndChangesNothing) {
    Player p = newPlayer("keeper", 1);
    const Player other = newPlayer("other", 2);
    // Copied before p.code is overwritten, because the login below retires this code and the test
    // needs it again afterwards.
    const std::string stale = p.code;
    p.code = token(16, 4242);
    ASSERT_EQ(server_
                  .post("login.php", {{"code", p.code},
                                      {"entry", p.entry},
                                      {"name", "keeper"},
                                      {"pass", p.pass},
                                      {"version", "0.1.0"}})
                  .body,
              "{\"id\":1}");
    Player staleP = p;
    staleP.code = stale;
    Player borrowed = p;
    borrowed.code = other.code;  // another player's live code
    // Both carry player 1's other fields and differ only in the code. One was valid until the
    // login above; the other is valid at this moment, but for player 2. The second case fails a
    // server that checks whether a code exists without checking whose it is.
    for (const Player& wrong : {staleP, borrowed}) {
        EXPECT_EQ(server_.post("ranking.php", result(wrong, 20, 0, 1000000)).status, 403);
        auto rename = identity(wrong);
        rename["cName"] = "thief";
        EXPECT_EQ(server_.post("nameChange.php", rename).status, 403);
    }
    // The empty ranking shows that neither refused result was kept. The refused renames cannot
    // show here, since no row carries the name yet; the first row below settles that.
    EXPECT_EQ(rankingOf(1, 2).body, "[]");
    // The live code works, and the name is still the one registered until it does.
    ASSERT_EQ(server_.post("ranking.php", result(p, 20, 0, 1000000)).body, "{\"stored\":true}");
    EXPECT_EQ(rankingOf(1, 2).body, R"([{"player":1,"name":"keeper","score":1000000}])");
    auto rename = identity(p);
    rename["cName"] = "renamed";
    EXPECT_EQ(server_.post("nameChange.php", rename).status, 200);
    // The row was stored while the player was called keeper and no result has been posted since,
    // so the ranking takes the name the player has now and not the one at the time of the result.
    EXPECT_EQ(rankingOf(1, 2).body, R"([{"player":1,"name":"renamed","score":1000000}])");
}

TEST_F(ServerApi, BestResultIsKeptAndAnEqualOrWorseOneDoesNotReplaceIt) {
    const Player a = newPlayer("a", 1);
    const Player b = newPlayer("b", 2);
    // The two counts in each call of this test add up to 20, the notes of song 1 Normal. Another
    // sum would be refused as implausible whatever the score, and the test would say nothing about
    // keeping the best.
    EXPECT_EQ(server_.post("ranking.php", result(a, 18, 2, 900000)).body, "{\"stored\":true}");
    EXPECT_EQ(server_.post("ranking.php", result(b, 18, 2, 900000)).body, "{\"stored\":true}");
    // A worse result is not an error: the request succeeds, and stored tells whether the player's
    // best has changed.
    EXPECT_EQ(server_.post("ranking.php", result(a, 16, 4, 800000)).body, "{\"stored\":false}");
    // An equal score is not a new best: a stays the earlier of the two 900000s.
    EXPECT_EQ(server_.post("ranking.php", result(a, 18, 2, 900000)).body, "{\"stored\":false}");
    // Had a's repeated 900000 renewed its place in time, b would now hold the earlier of the two
    // and stand first.
    EXPECT_EQ(rankingOf(1, 2).body,
              R"([{"player":1,"name":"a","score":900000},{"player":2,"name":"b","score":900000}])");
    // A real improvement replaces b's own entry: one row per player remains, and 950000 now stands
    // above a's untouched 900000.
    EXPECT_EQ(server_.post("ranking.php", result(b, 19, 1, 950000)).body, "{\"stored\":true}");
    EXPECT_EQ(rankingOf(1, 2).body,
              R"([{"player":2,"name":"b","score":950000},{"player":1,"name":"a","score":900000}])");
    // Other charts are untouched.
    EXPECT_EQ(rankingOf(1, 1).body, "[]");
}

TEST_F(ServerApi, TiesAreOrderedByTheEarlierResult) {
    const Player p1 = newPlayer("p1", 1);
    const Player p2 = newPlayer("p2", 2);
    const Player p3 = newPlayer("p3", 3);
    // p3 then p1 reach 850000; p2 improves from 700000 to 850000 last, so it is the latest of the three.
    ASSERT_EQ(server_.post("ranking.php", result(p2, 14, 6, 700000)).status, 200);
    ASSERT_EQ(server_.post("ranking.php", result(p3, 17, 3, 850000)).status, 200);
    ASSERT_EQ(server_.post("ranking.php", result(p1, 17, 3, 850000)).status, 200);
    // The place of p2 counts from this result, not from its first one. If the time of the 700000
    // were kept with the new score, p2 would come first, as it was the first to post.
    ASSERT_EQ(server_.post("ranking.php", result(p2, 17, 3, 850000)).status, 200);
    // The order 3, 1, 2 matches neither the player numbers nor the order of registration, so a
    // ranking that breaks ties by number fails here.
    EXPECT_EQ(rankingOf(1, 2).body,
              R"([{"player":3,"name":"p3","score":850000},{"player":1,"name":"p1","score":850000},)"
              R"({"player":2,"name":"p2","score":850000}])");
}

TEST_F(ServerApi, RankingHoldsAtMostTheBest100OfRoomOne) {
    // 101 players, registered from eight loopback addresses so the attempt limit does not bite;
    // player n scores 500000 + n, so the lowest (player 1) drops out.
    std::vector<Player> players;
    for (unsigned n = 1; n <= 101; ++n) {
        players.push_back(newPlayer("n" + std::to_string(n), n, "127.0.0." + std::to_string(1 + n % 8)));
        ASSERT_EQ(server_.post("ranking.php", result(players.back(), 10, 10, 500000 + n)).status, 200);
    }
    const auto ranking = rankingOf(1, 2).body;
    // Position 0 and the opening bracket pin player 101 to the first place.
    EXPECT_EQ(ranking.rfind(R"([{"player":101,"name":"n101","score":500101},)", 0), 0u) << ranking;
    // The closing bracket in the pattern pins player 2 to the last place, so both ends of the list
    // are checked without spelling out the hundred entries.
    EXPECT_NE(ranking.find(R"({"player":2,"name":"n2","score":500002}])"), std::string::npos) << ranking;
    // The comma belongs to the pattern: without it, the search for player 1 would also hit 10 to
    // 19, 100 and 101.
    EXPECT_EQ(ranking.find(R"("player":1,)"), std::string::npos);
    size_t entries = 0;
    // Counts the keys by searching on from one past each hit. The quotes keep the count exact,
    // since no name in this test contains the quoted word.
    for (size_t at = ranking.find("\"player\""); at != std::string::npos;
         at = ranking.find("\"player\"", at + 1)) {
        ++entries;
    }
    EXPECT_EQ(entries, 100u);
    // Any other room, and charts that are not in the catalogue, have no ranking.
    const auto room = server_.post(
        "getRanking.php", {{"code", "x"}, {"diff", "2"}, {"mid", "1"}, {"player", "0"}, {"room", "2"}});
    EXPECT_EQ(room.body, "[]");
    EXPECT_EQ(rankingOf(3, 2).body, "[]");
    EXPECT_EQ(rankingOf(1, 4).body, "[]");
}

TEST_F(ServerApi, ImplausibleResultsAreRefusedWithNothingStored) {
    const Player p = newPlayer("honest", 1);
    struct Case {
        const char* why;
        // The fields that replace those of the plausible base result; fields not named here keep
        // their base values.
        std::map<std::string, std::string> change;
    };
    // Base: song 1 Normal (20 notes), 20 perfect, total 60, chain 20, clear 3, score 1000000.
    const Case cases[] = {
        {"song not in the catalogue", {{"mid", "3"}}},
        {"difficulty 0", {{"diff", "0"}}},
        {"difficulty 4", {{"diff", "4"}}},
        {"score above 1000000", {{"score", "1000001"}}},
        {"negative score", {{"score", "-1"}}},
        {"negative miss", {{"perfect", "21"}, {"miss", "-1"}, {"total", "63"}}},
        {"negative great", {{"perfect", "21"}, {"great", "-1"}, {"total", "61"}}},
        {"negative chain", {{"chain", "-1"}}},
        {"judge total one too high", {{"total", "61"}}},
        {"judge total counting greats as 3", {{"perfect", "18"}, {"great", "2"}, {"total", "60"}}},
        {"19 judged notes on a chart of 20", {{"perfect", "19"}, {"total", "57"}, {"chain", "19"}}},
        {"21 judged notes on a chart of 20", {{"perfect", "20"}, {"miss", "1"}}},
        {"chain above the notes hit", {{"perfect", "19"}, {"miss", "1"}, {"total", "57"}, {"chain", "20"}}},
        {"clear state 1 (no result)", {{"clear", "1"}}},
        {"clear state 4", {{"clear", "4"}}},
        {"clear state 0", {{"clear", "0"}}},
        {"a count that is not a decimal integer", {{"great", "0x0"}}},
        {"a count with a plus sign", {{"great", "+0"}}},
        {"a count of 30 digits", {{"great", "000000000000000000000000000000"}}},
        {"an empty count", {{"good", ""}}},
    };
    // Cases that change a count adjust the other fields where needed, so that one rule is broken
    // at a time. For a negative miss, 21 perfect and -1 miss still make 20 notes, and 21 * 3 = 63
    // is the right total, so only the sign is wrong. A great counts 2: 18 perfect and 2 great make
    // 54 + 4 = 58, which is why a total of 60 is refused there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Built anew for each case, so no change carries over into the next one.
        auto fields = result(p, 20, 0, 1000000);
        for (const auto& [key, value] : c.change) {
            fields[key] = value;
        }
        const auto reply = server_.post("ranking.php", fields);
        // Any 4xx will do, but a 5xx would mean that the bad field got past the rules and failed
        // further in.
        EXPECT_GE(reply.status, 400);
        EXPECT_LT(reply.status, 500);
        EXPECT_EQ(reply.body.rfind("{\"error\":", 0), 0u) << reply.body;
    }
    // All three difficulties of song 1 are read, so a refused result filed under a neighbouring
    // chart would show as well.
    for (int diff = 1; diff <= 3; ++diff) {
        EXPECT_EQ(rankingOf(1, diff).body, "[]");
    }
    // The same result made plausible is kept; song 2 has no note counts, so any count passes there.
    EXPECT_EQ(server_.post("ranking.php", result(p, 20, 0, 1000000)).body, "{\"stored\":true}");
    // Seven judged notes would be refused on song 1 Normal, which needs exactly 20.
    auto song2 = result(p, 7, 0, 400000);
    song2["mid"] = "2";
    song2["clear"] = "2";
    EXPECT_EQ(server_.post("ranking.php", song2).body, "{\"stored\":true}");
    // Difficulty 3 of song 1 has 30 notes, so the first count goes up with it. Together with the
    // calls above, clear states 2, 3 and 6 are shown to pass, while 0, 1 and 4 were refused.
    auto fullChain = result(p, 30, 0, 1000000);
    fullChain["diff"] = "3";
    fullChain["clear"] = "6";
    EXPECT_EQ(server_.post("ranking.php", fullChain).body, "{\"stored\":true}");
}

TEST_F(ServerApi, HostileBodiesAreRefusedWithNothingStored) {
    // Shared by most of the bodies below, so that one lookup after the loop can tell whether a
    // player was made from any of those.
    const std::string pass = token(40, 31);
    // The name goes in as raw JSON string content, so escapes reach the server as written.
    const auto registration = [&](const std::string& name) {
        return R"({"entry":"20261224101010","lang":"1","lcode":"en","name":")" + name +
               R"(","os":"other","pass":")" + pass + "\"}";
    };
    struct Case {
        const char* why;
        std::string body;
    };
    // A doubled backslash puts a JSON escape into the body, while a single one such as \xff puts
    // in the raw byte. The case with a key twice cuts off the closing brace and adds a second
    // name, so the text is well formed and only the repetition is wrong. The unterminated case
    // keeps 40 characters and so ends inside the key lcode.
    const Case cases[] = {
        {"not JSON", "entry=20261224101010&pass=" + pass},
        {"empty", ""},
        {"a JSON array", "[" + registration("a") + "]"},
        {"a nested object",
         R"({"entry":"20261224101010","lang":"1","lcode":"en","name":{"n":"x"},"os":"other","pass":")" +
             pass + "\"}"},
        {"a number where a string goes",
         R"({"entry":20261224101010,"lang":"1","lcode":"en","name":"x","os":"other","pass":")" + pass +
             "\"}"},
        {"true where a string goes",
         R"({"entry":"20261224101010","lang":true,"lcode":"en","name":"x","os":"other","pass":")" + pass +
             "\"}"},
        {"a key twice", registration("x").substr(0, registration("x").size() - 1) + R"(,"name":"y"})"},
        {"text after the object", registration("x") + "{}"},
        {"unterminated", registration("x").substr(0, 40)},
        {"invalid UTF-8 in the name", registration("bad\xff")},
        {"an overlong UTF-8 slash", registration("\xc0\xaf")},
        {"a lone surrogate escape", registration("\\udc00")},
        {"a control character in the name", registration("a\\u0007b")},
        {"a name of 13 characters", registration("abcdefghijklm")},
        {"an empty name", registration("")},
        {"a pass of 39 characters", gameBody({{"entry", "20261224101010"},
                                              {"lang", "1"},
                                              {"lcode", "en"},
                                              {"name", "x"},
                                              {"os", "other"},
                                              {"pass", pass.substr(1)}})},
        {"a pass outside the alphabet", gameBody({{"entry", "20261224101010"},
                                                  {"lang", "1"},
                                                  {"lcode", "en"},
                                                  {"name", "x"},
                                                  {"os", "other"},
                                                  {"pass", pass.substr(1) + "-"}})},
        {"an entry that is not 14 digits", gameBody({{"entry", "2026122410101"},
                                                     {"lang", "1"},
                                                     {"lcode", "en"},
                                                     {"name", "x"},
                                                     {"os", "other"},
                                                     {"pass", pass}})},
        {"a missing field",
         gameBody(
             {{"entry", "20261224101010"}, {"lang", "1"}, {"name", "x"}, {"os", "other"}, {"pass", pass}})},
        {"a language that is not a number", gameBody({{"entry", "20261224101010"},
                                                      {"lang", "en"},
                                                      {"lcode", "en"},
                                                      {"name", "x"},
                                                      {"os", "other"},
                                                      {"pass", pass}})},
        {"an overlong os", gameBody({{"entry", "20261224101010"},
                                     {"lang", "1"},
                                     {"lcode", "en"},
                                     {"name", "x"},
                                     {"os", std::string(100, 'o')},
                                     {"pass", pass}})},
        {"ten megabytes", registration(std::string(10 * 1024 * 1024, 'x'))},
        {"deep nesting", std::string(5000, '[') + std::string(5000, ']')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Sent as raw text, because post takes a map of fields and could express neither broken
        // JSON nor a repeated key.
        const auto reply = httpExchange(server_.port(), "POST", "/php/setEntry.php", c.body);
        EXPECT_GE(reply.status, 400);
        // This holds for the ten megabytes and the 5000 open brackets too: the client still gets a
        // proper JSON refusal, not a dropped connection or a server error.
        EXPECT_LT(reply.status, 500);
        EXPECT_EQ(reply.body.rfind("{\"error\":", 0), 0u) << reply.body;
    }
    // Finds a player made from any case that used this entry and pass. Cases with an altered pass
    // or entry would escape this lookup; the number check on the next line catches those.
    EXPECT_EQ(server_.post("getEntry.php", {{"entry", "20261224101010"}, {"pass", pass}}).body, "null");
    EXPECT_EQ(newPlayer("first", 1).id, 1) << "a refused registration took a player number";
    // The server is still serving after all of that.
    EXPECT_EQ(server_.get("/health").status, 200);
}

TEST_F(ServerApi, NamesFullOfSqlAndHtmlMetacharactersAreKeptAsTheyAre) {
    const std::string names[] = {"'; DROP--", "<b>&\"x'</b>", "a\\b\"c", "名前は十二文字までです。"};
    unsigned n = 1;
    for (const auto& name : names) {
        const Player p = newPlayer(name, n++);
        // n has already moved on by one here: player 1 posts 1000000 - 2 = 999998 and player 4
        // posts 999995. The falling scores put the ranking in the order of registration, which the
        // expected text relies on.
        ASSERT_EQ(server_.post("ranking.php", result(p, 20, 0, 1000000 - static_cast<long>(n))).status, 200);
    }
    // Only the quote and the backslash come back escaped, as JSON demands. Angle brackets, the
    // ampersand, the apostrophe and the Japanese text are returned as they were sent, so whoever
    // displays a name has to escape it for HTML.
    EXPECT_EQ(rankingOf(1, 2).body, R"([{"player":1,"name":"'; DROP--","score":999998},)"
                                    R"({"player":2,"name":"<b>&\"x'</b>","score":999997},)"
                                    R"({"player":3,"name":"a\\b\"c","score":999996},)"
                                    R"({"player":4,"name":"名前は十二文字までです。","score":999995}])");
}

TEST_F(ServerApi, NameChangeTakesTwelveCharactersOfValidTextAtMost) {
    const Player p = newPlayer("start", 1);
    ASSERT_EQ(server_.post("ranking.php", result(p, 20, 0, 1000)).status, 200);
    struct Case {
        std::string name;
        int status;
    };
    // The limit counts characters, not bytes. The bytes c2 85 are valid UTF-8 for the control
    // character U+0085, so that name is refused for what it contains; e3 81 is the start of a
    // three-byte character without its end, so that one is refused as broken text.
    const Case cases[] = {
        {"あいうえおかきくけこさし", 200},    // 12 characters, 36 bytes
        {"あいうえおかきくけこさしす", 400},  // 13 characters
        {"abcdefghijkl", 200},
        {"abcdefghijklm", 400},
        {"tab\there", 400},
        {"del\x7f", 400},
        {"c1\xc2\x85", 400},
        {"bad\xe3\x81", 400},
        {"", 400},
        {"NO NAME", 200},
    };
    // The last name the server accepted. After a refusal the ranking must still show it: the name
    // of 13 kana leaves the one of 12 in place.
    std::string expected = "start";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fields = identity(p);
        fields["cName"] = c.name;
        EXPECT_EQ(server_.post("nameChange.php", fields).status, c.status);
        if (c.status == 200) {
            expected = c.name;
        }
        EXPECT_EQ(rankingOf(1, 2).body, R"([{"player":1,"name":")" + expected + R"(","score":1000}])");
    }
}

TEST_F(ServerApi, RegistrationAndLoginAttemptsAreLimitedPerAddress) {
    // A burst of 30 from one address; the 31st is refused and makes no player.
    const std::string from = "127.0.0.9";
    // Each pass is different, so these are 30 new players and not one player resent. The number 31
    // at the end depends on that.
    for (unsigned n = 0; n < 30; ++n) {
        const auto reply = server_.post("setEntry.php",
                                        {{"entry", "20261224000000"},
                                         {"lang", "1"},
                                         {"lcode", "en"},
                                         {"name", "x"},
                                         {"os", "other"},
                                         {"pass", token(40, 500 + n)}},
                                        from);
        ASSERT_EQ(reply.status, 200) << n;
    }
    // Seed 999 lies outside 500 to 529, so this pass is new and a lookup can tell whether the
    // refused request made a player.
    const std::string pass = token(40, 999);
    const auto refused = server_.post("setEntry.php",
                                      {{"entry", "20261224000000"},
                                       {"lang", "1"},
                                       {"lcode", "en"},
                                       {"name", "x"},
                                       {"os", "other"},
                                       {"pass", pass}},
                                      from);
    EXPECT_EQ(refused.status, 429);
    // The entry and pass belong to the first player made above, so 429 cannot mean a wrong login.
    // It shows that logins and registrations draw on the same allowance.
    EXPECT_EQ(server_
                  .post("login.php",
                        {{"code", token(16, 1)},
                         {"entry", "20261224000000"},
                         {"name", "x"},
                         {"pass", token(40, 500)},
                         {"version", "1"}},
                        from)
                  .status,
              429);
    // Asked without the from address, so the request does not come from the client whose attempts
    // are used up.
    EXPECT_EQ(server_.post("getEntry.php", {{"entry", "20261224000000"}, {"pass", pass}}).body, "null");
    // Another address is not affected.
    EXPECT_EQ(newPlayer("elsewhere", 1, "127.0.0.10").id, 31);
}

TEST_F(ServerApi, BehindATrustedBalancerTheForwardedClientIsLimited) {
    // Takes the port because the same attempt is made against two servers, one that trusts no
    // proxy and one that does.
    const auto attempt = [](int port, unsigned n, const std::string& forwarded) {
        const std::string body = gameBody({{"entry", "20261224000000"},
                                           {"lang", "1"},
                                           {"lcode", "en"},
                                           {"name", "x"},
                                           {"os", "other"},
                                           {"pass", token(40, n)}});
        return httpExchange(port, "POST", "/php/setEntry.php", body, {"X-Forwarded-For: " + forwarded})
            .status;
    };
    // This server trusts no balancer: the header is ignored and 127.0.0.1 is one client.
    for (unsigned n = 0; n < 30; ++n) {
        ASSERT_EQ(attempt(server_.port(), n, "10.0.0." + std::to_string(n)), 200);
    }
    // The header names an address not used before, and still the request is refused: what counts
    // is the connection, which has already made 30 attempts.
    EXPECT_EQ(attempt(server_.port(), 30, "10.0.0.99"), 429);

    ServerProcess balanced;
    ASSERT_TRUE(
        balanced.start({"--no-require-replay", "--data", data_, "--catalogue", catalogue_, "--database",
                        database_, "--trusted-proxy", "127.0.0.1", "--attempt-limit", kAttemptLimit},
                       folder_.path() + "/balanced.log"));
    // Seeds from 100 on, since both servers share one database in which the passes of seeds 0 to
    // 29 are registered already.
    for (unsigned n = 100; n < 130; ++n) {
        ASSERT_EQ(attempt(balanced.port(), n, "198.51.100.7, 203.0.113.5"), 200);
    }
    // Only the first entry of the header has changed. A proxy appends the address it sees at the
    // end, while earlier entries arrive from the client, so a new value there must not bring a new
    // allowance.
    EXPECT_EQ(attempt(balanced.port(), 130, "198.51.100.8, 203.0.113.5"), 429) << "the last entry counts";
    // A different last entry is a different client with its own count, although the connection
    // comes from the same proxy address.
    EXPECT_EQ(attempt(balanced.port(), 131, "203.0.113.6"), 200);
    EXPECT_EQ(balanced.stop(SIGTERM), 0);
}

TEST_F(ServerApi, CatalogueEndpointsServeTheCatalogueWithoutOurOwnKeys) {
    // No player is registered in this test, so these requests also show that the catalogue is
    // answered without a valid session.
    const std::map<std::string, std::string> idBlock = {{"code", "abc"}, {"player", "0"}};
    EXPECT_EQ(server_.post("getArtist.php", idBlock).body,
              R"([{"artist":"A","artist_e":"A","id":1,"link":"","release":1}])");
    const auto songs = server_.post("getMusic.php", idBlock).body;
    EXPECT_NE(songs.find(R"("title":"First <Song> & Co")"), std::string::npos) << songs;
    EXPECT_NE(songs.find(R"("title":"Second")"), std::string::npos);
    // The note counts serve the server's own check of results and must not reach the game.
    EXPECT_EQ(songs.find("note_counts"), std::string::npos);
    EXPECT_EQ(server_.post("getPack.php", idBlock).body,
              R"([{"detail":"P","detail_e":"P","grp":1,"id":1,"pack":1,"release":1}])");
    EXPECT_EQ(
        server_.post("getVersion.php", idBlock).body,
        R"([{"a_url":"","android":3,"iOS":3,"i_url":""},{"a_url":"a","android":4,"iOS":4,"i_url":"i"}])");
    EXPECT_EQ(server_.post("getNothing.php", idBlock).status, 404);
}

TEST_F(ServerApi, BodyIsReadAsJsonWhateverTheContentType) {
    const std::string body = gameBody({{"code", "c"}, {"player", "0"}});
    // The empty list adds no header at all; the form type is the one that could tempt an HTTP
    // library to take the body apart before the JSON reader sees it.
    for (const std::vector<std::string>& headers : {std::vector<std::string>{},
                                                    {"Content-Type: application/x-www-form-urlencoded"},
                                                    {"Content-Type: text/plain"},
                                                    {"Content-Type: application/json"}}) {
        const auto reply = httpExchange(server_.port(), "POST", "/php/getVersion.php", body, headers);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.rfind("[{\"a_url\"", 0), 0u) << reply.body;
    }
}

TEST_F(ServerApi, HealthAnswersForALoadBalancer) {
    const auto health = server_.get("/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "{\"status\":\"ok\"}");
}

TEST_F(ServerApi, TheLogNamesEachRequestAndNeverASecret) {
    const Player p = newPlayer("logged", 1);
    ASSERT_EQ(server_.post("ranking.php", result(p, 20, 0, 1000)).status, 200);
    // Stopped before the files are read, so the server is no longer writing to them.
    ASSERT_EQ(server_.stop(SIGTERM), 0);
    const std::string log = readFile(log_);
    EXPECT_NE(log.find("POST /php/setEntry.php 200"), std::string::npos) << log;
    EXPECT_NE(log.find("POST /php/login.php 200"), std::string::npos);
    EXPECT_NE(log.find("POST /php/ranking.php 200"), std::string::npos);
    // Searches for the exact pass and session code sent in the requests above, wherever in a log
    // line they might stand.
    EXPECT_EQ(log.find(p.pass), std::string::npos);
    EXPECT_EQ(log.find(p.code), std::string::npos);
    // The SQLite file is searched as raw bytes, so a pass kept in plain text would be found
    // whichever table or column held it.
    EXPECT_EQ(readFile(data_ + "/velnari.db").find(p.pass), std::string::npos);
}

TEST_F(ServerApi, TwoServersShareOneDatabase) {
    // Nothing a request needs is kept in one process: a second server on the same database and key
    // sees the player registered and logged in through the first.
    ServerProcess second;
    // The same data folder gives the second server the same key. With a key of its own it could
    // not match a pass registered through the first.
    ASSERT_TRUE(second.start(
        {"--no-require-replay", "--data", data_, "--catalogue", catalogue_, "--database", database_},
        folder_.path() + "/second.log"));
    const Player p = newPlayer("shared", 1);
    const auto number = second.post("getEntry.php", {{"entry", p.entry}, {"pass", p.pass}});
    EXPECT_EQ(number.body, "{\"id\":1}");
    // The first server has answered this ranking before the second changes it: what it answers
    // next must not be what it answered then.
    EXPECT_EQ(rankingOf(1, 2).body, "[]");
    // The session code was issued by a login at the first server, so the second must find it in
    // the database.
    ASSERT_EQ(second.post("ranking.php", result(p, 20, 0, 777)).body, "{\"stored\":true}");
    EXPECT_EQ(rankingOf(1, 2).body, R"([{"player":1,"name":"shared","score":777}])");
    auto rename = identity(p);
    rename["cName"] = "moved";
    ASSERT_EQ(second.post("nameChange.php", rename).status, 200);
    // The rename brings no new result, so a ranking kept in memory has to be given up on a name
    // change as well as on a new score.
    EXPECT_EQ(rankingOf(1, 2).body, R"([{"player":1,"name":"moved","score":777}])");
    EXPECT_EQ(second.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace servertest
