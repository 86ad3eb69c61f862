#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <picojson.h>

// What a best-score ranking reply says, read by the rules that the result screen's board and the
// rankings popup share: entries in the server's order, ties sharing the better rank (1, 2, 2, 4),
// the player's own entries marked, and the integer average of the scores listed.
class RankingReply {
  public:
    struct Row {
        int rank = 0;
        std::string name;
        int64_t score = 0;
        bool own = false;     // the entry's player number is the player's own
        uint64_t player = 0;  // the entry's player number; 0 for one that is no one's
    };

    std::vector<Row> rows;
    int64_t topScore = 0;
    // The sum is kept in 64 bits, so a long list of full scores cannot overflow it.
    int64_t average = 0;

    // The entries of a reply that has passed the common reply checks; nothing when any entry is
    // not an object with a number "player", a string "name" and a number "score" (one bad entry
    // spoils the whole reply).
    static std::optional<RankingReply> fromEntries(const picojson::array& entries, uint64_t playerNumber);

    // "%-2i %s" of a row, and its score as "%lu".
    static std::string nameText(const Row& row);
    static std::string scoreText(int64_t score);
};
