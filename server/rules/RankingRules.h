#pragma once

namespace server {

// A chart's ranking shows its best 100 results, in the game and on the page alike.
inline constexpr int kRankingLength = 100;
// The game asks for its rankings in room "1"; any other room has none.
inline constexpr const char* kRankedRoom = "1";

}  // namespace server
