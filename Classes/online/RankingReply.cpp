/*
 * Turns the JSON entries of a ranking reply into ranked rows, a top score and an average, and
 * formats rows for display. Everything is computed in one pass in the order received, without
 * sorting.
 */
#include "online/RankingReply.h"

#include <cinttypes>
#include <cstdio>

#include "shared/ServerReply.h"

namespace {

// Checks presence and type together, so that the later at and get calls cannot meet a missing key
// or a wrong type.
bool has(const picojson::object& o, const char* key, bool number) {
    const auto it = o.find(key);
    return it != o.end() && (number ? it->second.is<double>() : it->second.is<std::string>());
}

}  // namespace

std::optional<RankingReply> RankingReply::fromEntries(const picojson::array& entries, uint64_t playerNumber) {
    RankingReply reply;
    reply.rows.reserve(entries.size());
    int64_t sum = 0;
    for (const picojson::value& entry : entries) {
        if (!entry.is<picojson::object>()) {
            return std::nullopt;
        }
        const picojson::object& o = entry.get<picojson::object>();
        if (!has(o, "player", true) || !has(o, "name", false) || !has(o, "score", true)) {
            return std::nullopt;
        }
        // A number that fits no 64-bit integer spoils the reply like any malformed member; a
        // negative player number is simply no one's.
        const std::optional<int64_t> score = ServerReply::integer<int64_t>(o.at("score"));
        const std::optional<uint64_t> player = ServerReply::integer<uint64_t>(o.at("player"));
        if (!score || (!player && !ServerReply::integer<int64_t>(o.at("player")))) {
            return std::nullopt;
        }
        Row row;
        row.name = o.at("name").get<std::string>();
        row.score = *score;
        row.own = player && *player == playerNumber;
        row.player = player.value_or(0);
        const int position = static_cast<int>(reply.rows.size()) + 1;
        if (reply.rows.empty()) {
            row.rank = 1;
            reply.topScore = row.score;
        } else {
            const Row& before = reply.rows.back();
            // Scores 900, 800, 800, 700 give 1, 2, 2, 4: the third copies the rank before it, the
            // fourth takes its position. Only neighbours are compared, so ties must arrive next to
            // each other.
            row.rank = row.score == before.score ? before.rank : position;
        }
        // Saturating, so a hostile list of huge scores cannot wrap the sum around.
        if (row.score > 0 && sum > INT64_MAX - row.score) {
            sum = INT64_MAX;
        } else if (row.score < 0 && sum < INT64_MIN - row.score) {
            sum = INT64_MIN;
        } else {
            sum += row.score;
        }
        reply.rows.push_back(std::move(row));
    }
    // The empty case avoids a division by zero. The cast keeps the division signed, as an unsigned
    // size would spoil a negative sum. The result is cut toward zero: 20 / 3 gives 6.
    reply.average = reply.rows.empty() ? 0 : sum / static_cast<int64_t>(reply.rows.size());
    return reply;
}

std::string RankingReply::nameText(const Row& row) {
    // The first call only measures, so a name of any length fits. Ranks are padded to two places:
    // 3 gives "3  Ann", 12 gives "12 Ann".
    const int length = std::snprintf(nullptr, 0, "%-2i %s", row.rank, row.name.c_str());
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, "%-2i %s", row.rank, row.name.c_str());
    return text;
}

std::string RankingReply::scoreText(int64_t score) {
    // The longest value, -9223372036854775808, takes 20 characters and the terminator, so 24 is
    // enough.
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, score);
    return text;
}
