// Verified rankings against the real server and the real game: a play the game recorded and
// submitted is re-simulated and ranked; a forged claim, another chart's replay, a broken or
// oversized replay and a result without one are refused with their reasons and change nothing;
// an autoplay play is kept, never ranked; a best from before replays stays listed, unverified.
// The test program runs once on each database.
#include <gtest/gtest.h>
#include <picojson.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

#include "ApiFixture.h"
#include "ProgramRun.h"
#include "ServerProcess.h"
#include "TestDatabase.h"
#include "replay/ReplayBase64.h"

namespace servertest {
namespace {

// Song 1 on Easy at 120 BPM: four of its first notes tapped on time, every other note missed.
constexpr const char* kScript = R"(1875    began 1 443 241
1892    ended 1 443 241
2812.5  began 2 74 241
2830    ended 2 74 241
3750    began 3 443 241
3767    ended 3 443 241
4687.5  began 4 320 241
4705    ended 4 320 241
)";

// A play recorded by the game: the figures of its RESULT line and its replay file's bytes.
struct RecordedPlay {
    // Stays empty when the run printed no RESULT line that parses as a JSON object, so every
    // figure then reads as -1.
    picojson::object figures;
    std::string replay;
    std::string output;

    // Gives -1 for a key that is absent or whose value is not an integer, so a failed run shows up
    // as a failed comparison in the test instead of an exception. A number printed with a fraction
    // counts as not an integer too.
    long long figure(const char* key) const {
        const auto it = figures.find(key);
        return it == figures.end() || !it->second.is<int64_t>() ? -1 : it->second.get<int64_t>();
    }
};

// Plays one chart in the real game and gathers what it left behind. It never fails by itself: on
// trouble it returns early with only the output filled in, so callers must assert on a figure or
// on the replay and print the output to see why.
RecordedPlay recordPlay(const std::string& folder, const std::string& play, const std::string& how,
                        const std::string& server) {
    RecordedPlay recorded;
    // The first four characters of the options tell the folders apart: a scripted play of 1:1 gets
    // "game-1:1--in" and an autoplay of 1:2 gets "game-1:2--au". Two plays of one chart with the
    // same kind of option would share a folder.
    const std::string data = folder + "/game-" + play + how.substr(0, 4);
    // The command is shell text, so the paths stand in single quotes and must not contain one. The
    // error stream is joined to the output, which lets a failed assertion show the game's own
    // messages.
    const auto run = testsupport::runProgram(
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy GALLIUM_NOOP=1 '" VELNARI_GAME_PROGRAM
        "' --headless --play " +
        play + " " + how + " --data '" + data + "' --server '" + server + "' 2>&1");
    recorded.output = run.output;
    const auto at = run.output.find("RESULT {");
    if (at == std::string::npos) {
        return recorded;
    }
    // "RESULT " is 7 characters, so the text starts at the brace. With the marker at 100 and the
    // line's end at 150 this takes 43 characters from 107. If the output ends without a newline,
    // the huge length is cut at the end of the text.
    const std::string line = run.output.substr(at + 7, run.output.find('\n', at) - at - 7);
    picojson::value parsed;
    // The parser returns its error message, so an empty string means success.
    if (!picojson::parse(parsed, line).empty() || !parsed.is<picojson::object>()) {
        return recorded;
    }
    recorded.figures = parsed.get<picojson::object>();
    // The RESULT line names the replay file relative to the game's data folder. A play without
    // that entry leaves the replay empty, which the tests assert against before using it.
    const auto file = recorded.figures.find("replay");
    if (file != recorded.figures.end() && file->second.is<std::string>()) {
        recorded.replay = readFile(data + "/" + file->second.get<std::string>());
    }
    return recorded;
}

class VerifiedRankingTest : public ::testing::Test {
  protected:
    // Each test gets its own folder, database and server, so a board starts empty. A fatal failure
    // here skips the test body, but TearDown still runs, which is why that one asks whether the
    // server is running.
    void SetUp() override {
        data_ = folder_.path() + "/data";
        log_ = folder_.path() + "/server.log";
        database_ = TestDatabase::fresh();
        ASSERT_FALSE(database_.empty());
        ASSERT_TRUE(server_.start({"--data", data_, "--database", database_}, log_)) << readFile(log_);
    }
    void TearDown() override {
        if (server_.running()) {
            // A clean exit on SIGTERM is part of what every test of this fixture checks.
            EXPECT_EQ(server_.stop(SIGTERM), 0) << readFile(log_);
        }
    }

    // What the game sends for a recorded play, with the replay's base64 in place of the file.
    static std::map<std::string, std::string> submission(const Player& p, const RecordedPlay& play,
                                                         const std::string& replay) {
        std::map<std::string, std::string> fields = {
            {"player", std::to_string(p.id)},
            {"code", p.code},
            {"mid", std::to_string(play.figure("songId"))},
            {"diff", std::to_string(play.figure("difficulty"))},
            {"clear", std::to_string(play.figure("clearState"))},
            {"score", std::to_string(play.figure("score"))},
            {"total", std::to_string(play.figure("judgeTotal"))},
            {"perfect", std::to_string(play.figure("perfect"))},
            {"great", std::to_string(play.figure("great"))},
            {"good", std::to_string(play.figure("good"))},
            {"miss", std::to_string(play.figure("miss"))},
            {"chain", std::to_string(play.figure("maxChain"))},
        };
        // An empty replay leaves the field out altogether instead of sending it blank.
        if (!replay.empty()) {
            fields["replay"] = ReplayBase64::encode(replay);
        }
        return fields;
    }

    // Returns the raw JSON body, so a test can compare an empty board with "[]" directly.
    std::string rankingOf(int song, int difficulty) {
        return server_
            .post("getRanking.php",
                  {{"mid", std::to_string(song)}, {"diff", std::to_string(difficulty)}, {"room", "1"}})
            .body;
    }

    // Members are destroyed in reverse order, so the server object goes before the folder that
    // holds its data and log.
    TempFolder folder_;
    std::string data_, log_, database_;
    ServerProcess server_;
};

// The test never submits anything itself: the game is given the server's address and sends the
// play, and the test then only reads the board, the replay and the page.
TEST_F(VerifiedRankingTest, APlayTheGameSubmittedIsRankedVerifiedAndItsReplayServedBack) {
    writeFile(folder_.path() + "/taps.txt", kScript);
    const RecordedPlay scripted =
        recordPlay(folder_.path(), "1:1", "--input '" + folder_.path() + "/taps.txt'", server_.url());
    // The script taps four notes, so four perfects show that the input was really played, and at
    // the right times, before anything is concluded from the ranking.
    ASSERT_EQ(scripted.figure("perfect"), 4) << scripted.output;
    ASSERT_FALSE(scripted.replay.empty()) << scripted.output;

    const std::string ranking = rankingOf(1, 1);
    EXPECT_NE(ranking.find("\"score\":" + std::to_string(scripted.figure("score"))), std::string::npos)
        << ranking << "\n"
        << scripted.output << readFile(log_);
    // The game registered as "user"; its number is the only one on the board.
    picojson::value rows;
    ASSERT_TRUE(picojson::parse(rows, ranking).empty());
    // Must be fatal: the next line takes the first row without checking, and a single row is what
    // makes that row's player the game's own.
    ASSERT_TRUE(rows.is<picojson::array>() && rows.get<picojson::array>().size() == 1) << ranking;
    const int64_t player = rows.get<picojson::array>()[0].get("player").get<int64_t>();

    const auto served = server_.get("/replays/" + std::to_string(player) + "/1/1");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, scripted.replay) << "the replay comes back byte for byte";
    // Only difficulty 1 was played, so the same player has no replay under difficulty 2.
    EXPECT_EQ(server_.get("/replays/" + std::to_string(player) + "/1/2").status, 404);

    const auto page = server_.get("/rankings/1/1");
    EXPECT_NE(page.body.find("verified <a href=\"/replays/" + std::to_string(player) + "/1/1\">"),
              std::string::npos)
        << page.body;
}

TEST_F(VerifiedRankingTest, ForgedAndBrokenSubmissionsAreRefusedWithTheirReasonAndChangeNothing) {
    writeFile(folder_.path() + "/taps.txt", kScript);
    // Recorded without a server, so that nothing of the game's own reaches the board.
    const std::string nowhere = "http://127.0.0.1:9/";
    const RecordedPlay play =
        recordPlay(folder_.path(), "1:1", "--input '" + folder_.path() + "/taps.txt'", nowhere);
    // Serves twice: its replay is attached to the figures of the scripted play as another chart's,
    // and at the end it is submitted honestly as an autoplay.
    const RecordedPlay other = recordPlay(folder_.path(), "1:2", "--autoplay", nowhere);
    ASSERT_FALSE(play.replay.empty()) << play.output;
    ASSERT_FALSE(other.replay.empty()) << other.output;
    const Player p = registeredPlayer(server_, "P1", 1);

    // Takes the fields by value, so the genuine submission stays as it was for the other cases.
    // Each change is added to the number held as text: a perfect of "4" moved by 1 becomes "5".
    // The key must already be there, since an absent one would be created blank and std::stoll
    // would throw.
    const auto moved = [&](std::map<std::string, std::string> fields,
                           std::initializer_list<std::pair<const char*, int>> changes) {
        for (const auto& [key, by] : changes) {
            fields[key] = std::to_string(std::stoll(fields[key]) + by);
        }
        return fields;
    };
    // The base of every case below: each one departs from it in a few fields, so a refusal can be
    // traced to that departure.
    const auto genuine = submission(p, play, play.replay);
    std::map<std::string, std::string> withoutReplay = genuine;
    withoutReplay.erase("replay");
    std::map<std::string, std::string> otherChart = genuine;
    otherChart["replay"] = ReplayBase64::encode(other.replay);
    std::map<std::string, std::string> truncated = genuine;
    // The raw bytes are halved before encoding, so the base64 is still well formed and the refusal
    // has to come from reading the replay inside it.
    truncated["replay"] = ReplayBase64::encode(play.replay.substr(0, play.replay.size() / 2));
    std::map<std::string, std::string> oversized = genuine;
    // 300 * 1024 is 307200 bytes, which base64 turns into 409600 characters.
    oversized["replay"] = ReplayBase64::encode(std::string(300 * 1024, 'x'));

    struct Case {
        const char* what;
        std::map<std::string, std::string> fields;
        int status;
        // Looked for anywhere in the reply's body, so the text around it may change freely.
        const char* reason;
    };
    const Case cases[] = {
        {"score raised by one point", moved(genuine, {{"score", 1}}), 422,
         "the replay does not give this result"},
        {"a great claimed as a perfect", moved(genuine, {{"perfect", 1}, {"miss", -1}, {"total", 3}}), 422,
         "the replay does not give this result"},
        {"another chart's replay", otherChart, 422, "the replay is of another chart"},
        {"a truncated replay", truncated, 422, "the replay cannot be read"},
        {"a replay of 300 KiB", oversized, 413, ""},
        {"no replay", withoutReplay, 422, "a result is ranked only with the replay of its play"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = server_.post("ranking.php", c.fields);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_NE(reply.body.find(c.reason), std::string::npos) << reply.body;
        // Checked after each case and not once at the end, so a refusal that did leave a row is
        // reported under the name of its case.
        EXPECT_EQ(rankingOf(1, 1), "[]");
    }
    // Sent last, by the same player and for the same chart: being stored now shows that the
    // earlier refusals were due to the altered fields and left nothing that blocks an honest
    // result.
    EXPECT_EQ(server_.post("ranking.php", genuine).body, "{\"stored\":true}") << readFile(log_);
    EXPECT_NE(rankingOf(1, 1), "[]");

    // The autoplay's play is proven and kept, and the board of its chart stays empty.
    const auto autoplay = server_.post("ranking.php", submission(p, other, other.replay));
    // An unranked play is still answered as a success, so the body has to be read to tell it from
    // a ranked one.
    EXPECT_EQ(autoplay.status, 200);
    EXPECT_NE(autoplay.body.find("\"ranked\":false"), std::string::npos) << autoplay.body;
    EXPECT_EQ(rankingOf(1, 2), "[]");
    // Nothing of a refusal reaches the log but its status: no code, no replay.
    EXPECT_EQ(readFile(log_).find(p.code), std::string::npos);
}

// The charts are checked against the catalogue at start: a count that differs, or a chart that is
// not there, is said, and the server still serves.
TEST(VerifiedRankingCharts, ChartsThatDisagreeWithTheCatalogueAreSaidAtStart) {
    TempFolder folder;
    const std::string catalogue = folder.path() + "/catalogue.json";
    std::string text = testCatalogue();
    // The searched text is 7 characters long, and its first occurrence turns song 2 into song 99,
    // whose charts do not exist. Were the text absent, replace would throw and the test would fail
    // here.
    text.replace(text.find("\"id\":2,"), 7, "\"id\":99,");
    writeFile(catalogue, text);
    ServerProcess server;
    const std::string log = folder.path() + "/server.log";
    ASSERT_TRUE(server.start({"--data", folder.path() + "/data", "--catalogue", catalogue}, log))
        << readFile(log);
    // The server is stopped before its log is read, so everything it wrote is there.
    EXPECT_EQ(server.stop(SIGTERM), 0);
    const std::string said = readFile(log);
    picojson::value packaged;
    ASSERT_TRUE(picojson::parse(packaged, readFile(VELNARI_DEFAULT_CATALOGUE)).empty());
    // The chart's real count is taken from the packaged catalogue, where index 0 holds difficulty
    // 1 of the song, so the expected message follows that catalogue; only the 10 comes from the
    // test's own.
    const int64_t easyNotes = packaged.get("songs").get(0).get("note_counts").get(0).get<int64_t>();
    EXPECT_NE(
        said.find("note/1-1.bms has " + std::to_string(easyNotes) + " notes where the catalogue says 10"),
        std::string::npos)
        << said;
    EXPECT_NE(said.find("note/99-3.bms cannot be found: plays of it cannot be verified"), std::string::npos)
        << said;
}

// A database written before replays were checked: its best stays on the board, marked unverified.
TEST(VerifiedRankingMigration, ABestFromBeforeReplaysStaysListedUnverified) {
    if (TestDatabase::postgres()) {
        GTEST_SKIP() << "the schema of before is written here for SQLite only";
    }
    TempFolder folder;
    const std::string data = folder.path() + "/data";
    // sqlite3_open creates a missing database file but not the folders above it.
    std::filesystem::create_directories(data);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data + "/velnari.db").c_str(), &db), SQLITE_OK);
    // The best table here has no place for a replay, and user_version marks the schema as 3. One
    // player holds one best, on song 1 at difficulty 1, and the seq counter matches that row's seq
    // of 1.
    const char* schemaOfBefore = R"sql(
        CREATE TABLE players (id INTEGER PRIMARY KEY AUTOINCREMENT, pass_hash TEXT NOT NULL UNIQUE,
            entry TEXT NOT NULL, name TEXT NOT NULL, os TEXT NOT NULL, lang INTEGER NOT NULL,
            lcode TEXT NOT NULL, session_hash TEXT, version TEXT, created_at INTEGER NOT NULL);
        CREATE TABLE best (player INTEGER NOT NULL REFERENCES players(id), mid INTEGER NOT NULL,
            diff INTEGER NOT NULL, clear INTEGER NOT NULL, score INTEGER NOT NULL, total INTEGER NOT NULL,
            perfect INTEGER NOT NULL, great INTEGER NOT NULL, good INTEGER NOT NULL, miss INTEGER NOT NULL,
            chain INTEGER NOT NULL, seq INTEGER NOT NULL, at INTEGER NOT NULL,
            PRIMARY KEY (player, mid, diff)) WITHOUT ROWID;
        CREATE INDEX best_by_rank_covering ON best (mid, diff, score DESC, seq, player, at);
        CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
        INSERT INTO counters VALUES ('seq', 1);
        CREATE TABLE chart_versions (mid INTEGER NOT NULL, diff INTEGER NOT NULL, version INTEGER NOT NULL,
            PRIMARY KEY (mid, diff)) WITHOUT ROWID;
        CREATE TABLE health (id INTEGER PRIMARY KEY, at INTEGER NOT NULL);
        INSERT INTO players VALUES (1, 'h', '20260101000000', 'Old', 'other', 1, 'en', NULL, NULL, 0);
        INSERT INTO best VALUES (1, 1, 1, 2, 123456, 12, 4, 0, 0, 125, 2, 1, 1767225600);
        INSERT INTO chart_versions VALUES (1, 1, 1);
        PRAGMA user_version = 3;
    )sql";
    ASSERT_EQ(sqlite3_exec(db, schemaOfBefore, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Closed before the server starts, so this connection holds nothing on the file the server is
    // about to open.
    sqlite3_close(db);

    ServerProcess server;
    const std::string log = folder.path() + "/server.log";
    ASSERT_TRUE(server.start({"--data", data}, log)) << readFile(log);
    const auto ranking = server.post("getRanking.php", {{"mid", "1"}, {"diff", "1"}, {"room", "1"}});
    // The whole body is compared, so the old row must be the only one and keep its score of
    // 123456.
    EXPECT_EQ(ranking.body, "[{\"player\":1,\"name\":\"Old\",\"score\":123456}]");
    EXPECT_NE(server.get("/rankings/1/1").body.find("unverified"), std::string::npos);
    // The old best is listed, yet there is no replay to serve for it.
    EXPECT_EQ(server.get("/replays/1/1/1").status, 404);
    EXPECT_EQ(server.stop(SIGTERM), 0) << readFile(log);
}

}  // namespace
}  // namespace servertest
