#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "rules/Catalogue.h"
#include "rules/ResultContract.h"

namespace server {

// A play's result as "ranking.php" carries it.
struct PlayResult {
    int64_t mid = 0, diff = 0, clear = 0, score = 0, total = 0;
    int64_t perfect = 0, great = 0, good = 0, miss = 0, chain = 0;
};

// The game's own terms of a result: the maximum score, the clear states and the judge weights.
inline constexpr int64_t kClearPlayed = terms::kClearPlayed;
inline constexpr int64_t kClearCleared = terms::kClearCleared;
inline constexpr int64_t kClearFullChain = terms::kClearFullChain;
inline constexpr int64_t kMaxScore = static_cast<int64_t>(terms::kMaxScore);

// Why a result cannot come from a real play of a chart in the catalogue; nothing when it can.
// Judge total and note count follow from the counts (the grades weighed as the game weighs them), so a
// result that disagrees with itself was not made by the game.
std::optional<std::string> implausibility(const PlayResult& result, const Catalogue& catalogue);

}  // namespace server
