// The server's rules one at a time: text checks, the request body reader, the attempt limit, the
// catalogue reader and HTML escaping. The endpoints themselves are tested over loopback.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/JsonText.h"
#include "api/RateLimiter.h"
#include "api/RequestBody.h"
#include "rules/Catalogue.h"
#include "rules/ChartNotesCache.h"
#include "rules/ResultRules.h"
#include "rules/TextRules.h"
#include "storage/sqlite/SqliteStorage.h"
#include "web/Html.h"

namespace server {
namespace {

// Malformed text must give no value rather than 0, since 0 is the right answer for an empty
// string. The row F4 90 80 80 would decode to U+110000, the first value past the Unicode range.
TEST(TextRules, Utf8LengthCountsCodePointsAndRefusesMalformedText) {
    struct Case {
        std::string text;
        std::optional<size_t> length;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xc3\xa9", 1},                  // é
        {"\xe5\x90\x8d\xe5\x89\x8d", 2},  // 名前
        {"\xf0\x9f\x8e\xb5", 1},          // U+1F3B5
        {"\xff", std::nullopt},
        {"\xc3", std::nullopt},              // cut short
        {"\xe5\x90", std::nullopt},          // cut short
        {"\xc0\xaf", std::nullopt},          // overlong '/'
        {"\xe0\x80\xaf", std::nullopt},      // overlong '/'
        {"\xed\xa0\x80", std::nullopt},      // a surrogate
        {"\xf4\x90\x80\x80", std::nullopt},  // above U+10FFFF
        {"\x80", std::nullopt},              // a continuation byte alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8Length(c.text), c.length);
    }
}

TEST(TextRules, TokensAreExactlyTheirLengthFromTheAlphabet) {
    EXPECT_TRUE(isToken("abcXYZ0189abcdef", 16));
    EXPECT_FALSE(isToken("abcXYZ0189abcde", 16));
    EXPECT_FALSE(isToken("abcXYZ0189abcdefg", 16));
    EXPECT_FALSE(isToken("abcXYZ0189abcde-", 16));
    EXPECT_FALSE(isToken("abcXYZ0189abcde ", 16));
    // The explicit 16 keeps the NUL as the last byte, so the length is right and only the alphabet
    // can refuse it. The next check does the same with a two-byte letter: 14 + 2 = 16 bytes.
    EXPECT_FALSE(isToken(std::string("abcXYZ0189abcde\0", 16), 16));
    EXPECT_FALSE(isToken("abcXYZ0189abcd\xc3\xa9", 16));
}

TEST(TextRules, PlayerNamesAreOneToTwelveCharactersWithoutControls) {
    struct Case {
        std::string name;
        bool ok;
    };
    // Some texts are split into two literals because a hex escape takes every hex digit that
    // follows: \xae and cd in one literal would read as a single number too big for a char. The
    // limits are tested from both sides: 12 and 13 letters, 3 and 4 marks, U+009F and U+00A0.
    const Case cases[] = {
        {"user", true},
        {"", false},
        {"abcdefghijkl", true},
        {"abcdefghijklm", false},
        {"\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82"
         "\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82",
         true},  // twelve あ, 36 bytes
        {"a\nb", false},
        {"a\tb", false},
        {"a\x7f", false},
        {"a\xc2\x9f", false},  // DEL and a C1 control
        {"a\xc2\xa0", true},   // no-break space is text
        {"<b>&'\"", true},
        {"\xff", false},
        // Direction controls would reorder the rankings around the name.
        {"ab\xe2\x80\xae"
         "cd",
         false},  // RIGHT-TO-LEFT OVERRIDE
        {"ab\xe2\x80\xaa"
         "cd",
         false},  // LEFT-TO-RIGHT EMBEDDING
        {"\xe2\x81\xa6"
         "ab",
         false},                                     // LEFT-TO-RIGHT ISOLATE
        {"ab\xe2\x81\xa9", false},                   // POP DIRECTIONAL ISOLATE
        {"ab\xe2\x80\x8f", false},                   // RIGHT-TO-LEFT MARK
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", true},  // Hebrew letters are names
        // Combining marks: a few on a character, as the scripts that stack them need, no more.
        {"e\xcc\x81", true},
        {"e\xcc\xa3\xcc\x82", true},                     // Vietnamese, decomposed
        {"\xe0\xb8\x81\xe0\xb8\xb5\xe0\xb9\x88", true},  // Thai: a consonant, a vowel, a tone
        {"e\xcc\x81\xcc\x81\xcc\x81", true},
        {"e\xcc\x81\xcc\x81\xcc\x81\xcc\x81", false},
        {"\xcc\x81"
         "e",
         false},  // a mark with nothing to sit on
        {"a\xcc\x81"
         "b\xcc\x81\xcc\x81",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isPlayerName(c.name), c.ok);
    }
}

// The bound lies at 18 digits, below what the type could hold: 10^18 fits an int64_t and is still
// refused. Other spellings of a number, such as +1, 01 or 1e3, give no value.
TEST(TextRules, DecimalsAreWhatTheGameWrites) {
    struct Case {
        std::string text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"1000000", 1000000},
        {"-1", -1},
        {"999999999999999999", 999999999999999999},
        {"1000000000000000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+1", std::nullopt},
        {"01", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDecimal(c.text), c.value);
    }
}

TEST(RequestBody, ReadsAnObjectOfStringsWithEveryEscape) {
    std::string error;
    const auto body = RequestBody::parse(
        R"( { "a" : "x\"y\\z\/" , "b":"\u00e9\u540d\ud83c\udfb5", "c":"\n\t\r\b\f", "d":"" } )", error);
    ASSERT_TRUE(body) << error;
    EXPECT_EQ(body->size(), 4u);
    EXPECT_EQ(*body->find("a"), "x\"y\\z/");
    EXPECT_EQ(*body->find("b"), "\xc3\xa9\xe5\x90\x8d\xf0\x9f\x8e\xb5");
    EXPECT_EQ(*body->find("c"), "\n\t\r\b\f");
    EXPECT_EQ(*body->find("d"), "");
    // A missing field is a null pointer, while d above is present and empty, so a caller can tell
    // the two apart.
    EXPECT_EQ(body->find("e"), nullptr);
    EXPECT_TRUE(RequestBody::parse("{}", error));
}

TEST(RequestBody, RefusesAnythingElseWhole) {
    // Besides broken syntax, these cover valid JSON whose values are not strings, a repeated key,
    // raw control characters, unpaired surrogates and malformed UTF-8. The last entry states its
    // length of 10, since a string made from the bare literal would end at the NUL and test a
    // cut-off object instead.
    const std::string cases[] = {
        "",
        "null",
        "[]",
        "\"a\"",
        "{",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1}",
        "{\"a\":null}",
        "{\"a\":true}",
        "{\"a\":[\"x\"]}",
        "{\"a\":{\"b\":\"c\"}}",
        "{\"a\":\"x\",}",
        "{,\"a\":\"x\"}",
        "{\"a\":\"x\" \"b\":\"y\"}",
        "{\"a\":\"x\",\"a\":\"y\"}",
        "{\"a\":\"x\"}{}",
        "{\"a\":\"x\"} x",
        "{a:\"x\"}",
        "{'a':'x'}",
        "{\"a\":\"line\nbreak\"}",
        "{\"a\":\"\\x41\"}",
        "{\"a\":\"\\u12\"}",
        "{\"a\":\"\\u12g4\"}",
        "{\"a\":\"\\ud83c\"}",
        "{\"a\":\"\\udfb5\"}",
        "{\"a\":\"\\ud83c\\u0041\"}",
        "{\"a\":\"\xff\"}",
        "{\"\xc0\xaf\":\"x\"}",
        "{\"a\":\"x\\",
        std::string("{\"a\":\"x\0\"}", 10),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // Declared inside the loop so that a message from an earlier refusal cannot pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(RequestBody::parse(text, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(RequestBody, RefusesMoreThanItsSizeAndFieldLimits) {
    std::string error;
    std::string many = "{";
    // The <= writes one field too many: a limit of 4 would give k0 to k4, five fields.
    for (size_t i = 0; i <= RequestBody::kMaxFields; ++i) {
        many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"v\"";
    }
    many += "}";
    EXPECT_FALSE(RequestBody::parse(many, error));
    const std::string big = "{\"a\":\"" + std::string(RequestBody::kMaxBytes, 'x') + "\"}";
    EXPECT_FALSE(RequestBody::parse(big, error));
    // The wrapping takes 8 bytes, six before the value and two after, so this body is exactly
    // kMaxBytes long. The limit covers the whole text and is inclusive.
    const std::string fits = "{\"a\":\"" + std::string(RequestBody::kMaxBytes - 8, 'x') + "\"}";
    EXPECT_TRUE(RequestBody::parse(fits, error)) << error;
}

TEST(RateLimiter, GivesABurstThenRefillsAtItsRate) {
    RateLimiter limiter(3, 60);  // one a second after the burst
    // The time is passed in with each call, so the test moves the clock itself and need not sleep.
    const auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    EXPECT_TRUE(limiter.allow("a", t0));
    EXPECT_TRUE(limiter.allow("a", t0));
    EXPECT_TRUE(limiter.allow("a", t0));
    EXPECT_FALSE(limiter.allow("a", t0));
    EXPECT_TRUE(limiter.allow("b", t0)) << "each address has its own bucket";
    // Only 0.9 of a token has come back, and the refused call costs nothing. At 1900 ms there is
    // 1.9: one call passes, 0.9 is left and the next is refused.
    EXPECT_FALSE(limiter.allow("a", t0 + std::chrono::milliseconds(900)));
    EXPECT_TRUE(limiter.allow("a", t0 + std::chrono::milliseconds(1900)));
    EXPECT_FALSE(limiter.allow("a", t0 + std::chrono::milliseconds(1900)));
    // A long wait refills the bucket to its burst, no further.
    const auto later = t0 + std::chrono::hours(2);
    // Without the cap, two hours at one a second would let about 7,200 calls through.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(limiter.allow("a", later)) << i;
    }
    EXPECT_FALSE(limiter.allow("a", later));
}

TEST(Catalogue, KeepsNoteCountsAndLeavesThemOutOfTheReply) {
    std::string error;
    const auto catalogue = Catalogue::parse(
        R"({"artists":[],"packs":[],"version":[{"android":4}],
            "songs":[{"id":5,"title":"T","artist_e":"E","note_counts":[10,null,30]},{"id":6,"title":"U"}]})",
        error);
    ASSERT_TRUE(catalogue) << error;
    ASSERT_NE(catalogue->song(5), nullptr);
    EXPECT_EQ(catalogue->song(5)->noteCounts[0], 10);
    // A null in the list and, below, a song without a list both give no value, which is not the
    // same as a count of 0.
    EXPECT_EQ(catalogue->song(5)->noteCounts[1], std::nullopt);
    EXPECT_EQ(catalogue->song(5)->noteCounts[2], 30);
    EXPECT_EQ(catalogue->song(6)->noteCounts[0], std::nullopt);
    EXPECT_EQ(catalogue->song(7), nullptr);
    // The exact text is compared: no spaces, songs in their given order, note_counts gone, and
    // keys sorted, with artist_e before id although the input has id first.
    EXPECT_EQ(catalogue->songsReply(), R"([{"artist_e":"E","id":5,"title":"T"},{"id":6,"title":"U"}])");
    EXPECT_EQ(catalogue->versionReply(), R"([{"android":4}])");
}

TEST(Catalogue, RefusesACatalogueItCannotServe) {
    // The third row lacks songs and the fourth lacks version. Then come artists as an object, a
    // song without an id, an id used twice, which would leave song(id) ambiguous, and note counts
    // that are not a list.
    const std::string cases[] = {
        "",
        "[]",
        R"({"artists":[],"packs":[],"version":[]})",
        R"({"artists":[],"songs":[],"packs":[]})",
        R"({"artists":{},"songs":[],"packs":[],"version":[]})",
        R"({"artists":[],"songs":[{"title":"no id"}],"packs":[],"version":[]})",
        R"({"artists":[],"songs":[{"id":1},{"id":1}],"packs":[],"version":[]})",
        R"({"artists":[],"songs":[{"id":1,"note_counts":5}],"packs":[],"version":[]})",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(Catalogue::parse(text, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ChartNotesCache, KeepsEachSettingsReadingApartAndForgetsTheOldestBeyondItsBound) {
    std::ifstream in(std::string(VELNARI_DEFAULT_CHARTS) + "/note/1-3.bms", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string chart = bytes.str();
    // An empty chart would leave nothing to tell the readings apart, so a file that could not be
    // read ends the test here.
    ASSERT_FALSE(chart.empty());

    ChartNotesCache cache;
    const auto key = [](int offset, int speed) {
        return ChartNotesCache::keyFor(1, 3, 128.0f, offset, speed);
    };
    const auto plain = cache.notes(key(0, 0), chart);
    const auto shifted = cache.notes(key(5, 0), chart);
    EXPECT_EQ(plain->notes, ChartNotes::read(chart, 1, 128.0f, 0, 0).notes);
    EXPECT_EQ(shifted->notes, ChartNotes::read(chart, 1, 128.0f, 5, 0).notes);
    EXPECT_NE(plain->notes, shifted->notes);
    // This compares the pointers, not the notes behind them, so it holds only if the same entry
    // came back.
    EXPECT_EQ(cache.notes(key(0, 0), chart), plain);  // kept, not read again

    // Fill the cache past its bound with other settings, touching the first reading on the way so
    // that the second, unused since, is the one forgotten.
    for (size_t i = 0; cache.size() < ChartNotesCache::kMaxEntries; ++i) {
        // The loop watches the size and not i because a key may already be present: at i = 28, if
        // the bound lets it get there, 100 + 28 = 128 is the key of the first reading, which adds
        // no entry.
        cache.notes(ChartNotesCache::keyFor(1, 3, 100.0f + static_cast<float>(i), 0, 0), chart);
    }
    EXPECT_EQ(cache.notes(key(0, 0), chart), plain);
    // One entry beyond the bound: the size must stay, and the reading with offset 5, unused since
    // it was made, has to go.
    cache.notes(key(0, 1), chart);
    EXPECT_EQ(cache.size(), ChartNotesCache::kMaxEntries);
    EXPECT_EQ(cache.notes(key(0, 0), chart), plain);
    // A new reading would hold the same notes, so a different pointer is the sign that the old
    // entry was dropped. The check comes last because it puts that entry back and so displaces
    // another.
    EXPECT_NE(cache.notes(key(5, 0), chart), shifted);
}

TEST(ResultRules, APlayOfTheChartIsPlausible) {
    std::string error;
    const auto catalogue = Catalogue::parse(
        R"({"artists":[],"packs":[],"version":[],"songs":[{"id":1,"note_counts":[4,8,12]}]})", error);
    ASSERT_TRUE(catalogue);
    // 8 notes: 5 perfect, 1 great, 1 good, 1 miss; total 15 + 2 + 1 = 18; chain at most 7.
    PlayResult r{1, 2, kClearCleared, 812345, 18, 5, 1, 1, 1, 7};
    // No value means plausible. Difficulty 2 takes the second entry of note_counts, which is where
    // the 8 notes come from.
    EXPECT_EQ(implausibility(r, *catalogue), std::nullopt);
    // 5 + 1 + 1 = 7 notes were hit, so a chain of 8 is one too long.
    r.chain = 8;
    EXPECT_EQ(implausibility(r, *catalogue), "chain longer than the notes hit");
    // The chain is put right first, so that only the counts are wrong: 5 + 1 + 1 + 2 = 9 notes
    // against 8. The total of 18 still fits, as a miss adds nothing to it.
    r.chain = 0;
    r.miss = 2;
    EXPECT_EQ(implausibility(r, *catalogue), "counts do not add up to the chart's notes");
}

TEST(Html, EscapesEveryMetacharacter) {
    std::string out;
    // The ampersands of the entities it writes must not be escaped again, which &lt; coming out as
    // &amp;lt; would show.
    appendEscaped(out, "<a href=\"x\">&'</a> ok");
    EXPECT_EQ(out, "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt; ok");
}

TEST(JsonText, EscapesQuotesBackslashesAndControls) {
    std::string out;
    appendJsonString(out, "a\"b\\c\n\x01\xe5\x90\x8d");
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\u0001\xe5\x90\x8d\"");
    EXPECT_EQ(jsonError("no"), "{\"error\":\"no\"}");
}

// Runs SQL on a database file outside the server, as an older server or an operator would.
std::string sqlite(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string out;
    // Runs each statement in turn and calls the lambda once per result row. A C callback cannot
    // capture, so the string reaches it through the void pointer. Each column ends in a semicolon
    // and rows are not set apart; a NULL leaves just its semicolon.
    sqlite3_exec(
        db, sql.c_str(),
        [](void* text, int columns, char** values, char**) {
            for (int i = 0; i < columns; ++i) {
                *static_cast<std::string*>(text) += std::string(values[i] ? values[i] : "") + ";";
            }
            return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out;
}

TEST(SqliteSchema, AnOlderDatabaseIsMigratedAndANewerOneRefused) {
    char folder[] = "/tmp/velnari-schema-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/velnari.db";
    { SqliteStorage made(file, 1); }
    // The storage above sits in a block of its own, so it is destroyed before the helper opens the
    // same file; the migrated one below is handled alike.
    EXPECT_EQ(sqlite(file, "PRAGMA user_version"), "4;");
    // Back to the first schema: its index, no chart versions, its version; with a stored result.
    sqlite(
        file,
        "DROP INDEX best_by_rank_verified; CREATE INDEX best_by_rank ON best (mid, diff, score DESC, seq); "
        "DROP TABLE chart_versions; DROP TABLE health; DROP TABLE unranked_plays; "
        "ALTER TABLE best DROP COLUMN replay; ALTER TABLE best DROP COLUMN verified; "
        "INSERT INTO players (pass_hash, entry, name, os, lang, lcode, created_at) "
        "VALUES ('h', '20260101000000', 'n', 'other', 1, 'en', 0); "
        "INSERT INTO best VALUES (1, 1, 2, 3, 500, 0, 0, 0, 0, 20, 0, 1, 0); "
        "PRAGMA user_version = 1");
    { SqliteStorage migrated(file, 1); }
    EXPECT_EQ(sqlite(file, "PRAGMA user_version"), "4;");
    // The pattern matches the old index name too, so a single name in the answer shows that the
    // old index was dropped.
    EXPECT_EQ(sqlite(file, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'best_by%'"),
              "best_by_rank_verified;");
    // The result from before replays stays, unverified and without one.
    EXPECT_EQ(sqlite(file, "SELECT score, verified, replay IS NULL FROM best"), "500;0;1;");
    // Every chart with results starts with a version of its own.
    EXPECT_EQ(sqlite(file, "SELECT mid, diff, version FROM chart_versions"), "1;2;1;");
    sqlite(file, "PRAGMA user_version = 5");
    // A try block rather than EXPECT_THROW lets the message be checked. The failure inside is
    // reached only when the constructor did not throw.
    try {
        SqliteStorage newer(file, 1);
        ADD_FAILURE() << "a database from a newer server was opened";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("newer than this server knows"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(folder);
}

// A write moves on only its own chart's ranking: the others are still answered from what was
// read before it, and the written chart at once shows the write.
TEST(SqliteRankings, AWriteRenewsOnlyTheRankingOfItsChart) {
    char folder[] = "/tmp/velnari-cache-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    {
        // The inner block destroys the storage before its folder is removed.
        SqliteStorage storage(std::string(folder) + "/velnari.db", 2);
        ASSERT_EQ(storage.registerPlayer({"hash", "20260101000000", "first", "other", 1, "en", 0}).id, 1);
        storage.startSession(1, "code", "1");
        // Both rankings start out empty, so their contents could not show a new reading. The
        // checks below compare pointers instead: the same pointer means the kept reading was
        // returned.
        const auto normal = storage.ranking(1, 2, 100);
        const auto hard = storage.ranking(1, 3, 100);
        EXPECT_TRUE(normal->empty());
        EXPECT_EQ(storage.ranking(1, 2, 100), normal) << "read twice, kept once";

        ASSERT_EQ(storage.submit(1, "code", PlayResult{1, 3, 3, 500, 0, 0, 0, 0, 30, 0}, {}, 0),
                  Submission::kStored);
        EXPECT_EQ(storage.ranking(1, 2, 100), normal) << "another chart's write leaves this one be";
        const auto written = storage.ranking(1, 3, 100);
        EXPECT_NE(written, hard);
        ASSERT_EQ(written->size(), 1u);
        EXPECT_EQ((*written)[0].score, 500);

        // A rename shows on every chart the player is on, and on those only.
        ASSERT_TRUE(storage.rename(1, "code", "renamed"));
        // The player's only result is at difficulty 3, so the rename must leave the kept ranking
        // of difficulty 2 in place.
        EXPECT_EQ(storage.ranking(1, 2, 100), normal);
        EXPECT_EQ((*storage.ranking(1, 3, 100))[0].name, "renamed");
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace server
