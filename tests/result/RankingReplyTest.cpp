// The ranking reply as the boards read it: ranks shared by ties, the player's own rows, the
// average of the listed scores, and the entries that make a reply ignored whole.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <picojson.h>

#include "online/RankingReply.h"

namespace {

// The entries of a reply body that is a JSON array (the common reply checks come before this).
std::optional<RankingReply> readBody(const std::string& body, uint64_t player) {
    // picojson::parse returns an error text, empty on success. A body that is not an array fails
    // the test here, so a malformed test body cannot pass for a reply that fromEntries refused.
    picojson::value v;
    const std::string error = picojson::parse(v, body);
    EXPECT_TRUE(error.empty() && v.is<picojson::array>()) << body;
    return v.is<picojson::array>() ? RankingReply::fromEntries(v.get<picojson::array>(), player)
                                   : std::nullopt;
}

// The score goes in as raw JSON text, so a caller can pass a fraction such as 12.9. The name is
// not escaped and must hold no quotes or backslashes.
std::string entry(int64_t player, const std::string& name, const std::string& score) {
    return "{\"player\":" + std::to_string(player) + ",\"name\":\"" + name + "\",\"score\":" + score + "}";
}

// A rank is one more than the number of higher scores: with 7, 7, 7, 6 the last row has three
// above it and gets 4. Its average is 27 / 4 = 6.75, cut to 6.
TEST(RankingReply, TiesShareTheBetterRankAndTheNextRankSkips) {
    struct Case {
        const char* scores[4];
        int ranks[4];
        int64_t average;
    };
    // (900000 + 850000 + 850000 + 800000) / 4 = 850000; (5 + 5 + 4 + 4) / 4 = 4.5, truncated to 4
    for (const Case& c :
         {Case{{"900000", "850000", "850000", "800000"}, {1, 2, 2, 4}, 850000},
          Case{{"5", "5", "4", "4"}, {1, 1, 3, 3}, 4}, Case{{"7", "7", "7", "6"}, {1, 1, 1, 4}, 6}}) {
        std::string body = "[";
        for (int i = 0; i < 4; ++i) {
            body += (i ? "," : "") + entry(100 + i, "p" + std::to_string(i), c.scores[i]);
        }
        body += "]";
        SCOPED_TRACE(body);
        const auto reply = readBody(body, 0);
        ASSERT_TRUE(reply.has_value());
        ASSERT_EQ(reply->rows.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(reply->rows[i].rank, c.ranks[i]) << i;
        }
        EXPECT_EQ(reply->average, c.average);
        EXPECT_EQ(reply->topScore, std::stoll(c.scores[0]));
    }
}

// The second row has the player's name under another number and the third has the player's number
// under an older name, so matching by name would get both wrong.
TEST(RankingReply, OwnRowsAreThoseOfThePlayerNumberNotOfTheName) {
    const std::string body =
        "[" + entry(12, "me", "10") + "," + entry(13, "me", "9") + "," + entry(12, "old name", "8") + "]";
    const auto reply = readBody(body, 12);
    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ(reply->rows.size(), 3u);
    EXPECT_TRUE(reply->rows[0].own);
    EXPECT_FALSE(reply->rows[1].own);
    EXPECT_TRUE(reply->rows[2].own);
}

TEST(RankingReply, NumbersAreTruncatedAndTheAverageNeverOverflows) {
    auto reply = readBody("[" + entry(1, "a", "12.9") + "," + entry(2, "b", "12.1") + "]", 0);
    ASSERT_TRUE(reply.has_value());
    // Truncation comes before ranking: 12.9 and 12.1 both become 12, where rounding would give 13
    // and 12 and no tie.
    EXPECT_EQ(reply->rows[0].score, 12);
    EXPECT_EQ(reply->rows[1].rank, 1);  // 12.1 reads as 12: a tie
    EXPECT_EQ(reply->average, 12);

    // 5000 full scores sum to 5e9, past a 32-bit integer; the average is still a full score.
    std::string body = "[";
    for (int i = 0; i < 5000; ++i) {
        body += (i ? "," : "") + entry(i, "x", "1000000");
    }
    reply = readBody(body + "]", 0);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->rows.size(), 5000u);
    // All 5000 rows tie, so even the last one keeps rank 1.
    EXPECT_EQ(reply->rows.back().rank, 1);
    EXPECT_EQ(reply->average, 1000000);
}

// An empty list is a valid reply, unlike a refused one, and its average is 0 although there is no
// row count to divide by.
TEST(RankingReply, AnEmptyArrayIsAnEmptyList) {
    const auto reply = readBody("[ ]", 0);  // 3 bytes
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->rows.empty());
    EXPECT_EQ(reply->average, 0);
}

TEST(RankingReply, OneMalformedEntrySpoilsTheWholeReply) {
    const std::string good = entry(1, "a", "10");
    // The cases cover an entry with no fields, entries that are not objects, a missing score, and
    // a player, name or score of the wrong JSON type. Most follow a good entry, which must not
    // survive alone as a shorter list.
    for (const std::string& body : {std::string("[{}]"), "[" + good + ",3]", "[" + good + ",[]]",
                                    "[" + good + ",{\"player\":2,\"name\":\"b\"}]",
                                    "[" + good + ",{\"player\":\"2\",\"name\":\"b\",\"score\":1}]",
                                    "[" + good + ",{\"player\":2,\"name\":5,\"score\":1}]",
                                    "[" + good + ",{\"player\":2,\"name\":\"b\",\"score\":\"9\"}]"}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(readBody(body, 1).has_value());
    }
}

TEST(RankingReply, RowTextsPadTheRankToTwo) {
    RankingReply::Row row;
    row.rank = 1;
    row.name = "Aki";
    // A one-digit rank gets a padding space before the separating one, so names start in the same
    // character column for ranks 1 to 99.
    EXPECT_EQ(RankingReply::nameText(row), "1  Aki");
    row.rank = 10;
    EXPECT_EQ(RankingReply::nameText(row), "10 Aki");
    EXPECT_EQ(RankingReply::scoreText(1000000), "1000000");
}

}  // namespace
