#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a best-score ranking reply says, read by the rules that the result screen's board and the
// rankings popup share: entries in the server's order, ties sharing the better rank (1, 2, 2, 4),
// the player's own entries marked, and the integer average of the scores listed.
class RankingReply {
  public:
    struct Row {
        int rank = 0;
        std::string name;
        int64_t score = 0;
        bool own = false;  // the entry's player number is the player's own
    };

    std::vector<Row> rows;
    int64_t topScore = 0;
    // The sum is kept in 64 bits, so a long list of full scores cannot overflow it.
    int64_t average = 0;

    // The reply body as received; nothing when it carries no usable ranking: exactly 4 bytes
    // (a bare null), not JSON, not an array, or any entry that is not an object with a number
    // "player", a string "name" and a number "score" (one bad entry spoils the whole reply).
    static std::optional<RankingReply> read(std::string_view body, uint64_t playerNumber);

    // "%-2i %s" of a row, and its score as "%lu".
    static std::string nameText(const Row& row);
    static std::string scoreText(int64_t score);
};
