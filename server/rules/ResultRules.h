#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "rules/Catalogue.h"

namespace server {

// A play's result as "ranking.php" carries it.
struct PlayResult {
    int64_t mid = 0, diff = 0, clear = 0, score = 0, total = 0;
    int64_t perfect = 0, great = 0, good = 0, miss = 0, chain = 0;
};

// Clear states a counting result can have: played, cleared, full chain.
inline constexpr int64_t kClearPlayed = 2;
inline constexpr int64_t kClearCleared = 3;
inline constexpr int64_t kClearFullChain = 6;
inline constexpr int64_t kMaxScore = 1000000;

// Why a result cannot come from a real play of a chart in the catalogue; nothing when it can.
// Judge total and note count follow from the counts (3 a perfect, 2 a great, 1 a good), so a
// result that disagrees with itself was not made by the game.
std::optional<std::string> implausibility(const PlayResult& result, const Catalogue& catalogue);

}  // namespace server
