#pragma once

#include <optional>

#include "engine/HttpRequest.h"
#include "online/RankingReply.h"

// The best-score ranking query of one song and difficulty, as the result screen and the rankings
// popup send it: the identity block, "mid", "diff" and "room" "1" to "getRanking.php".
class RankingQuery {
  public:
    RankingQuery() = delete;

    // The handler hears the reply only while `owner` is alive.
    static void send(engine::Ref* owner, int songId, int difficulty, engine::HttpRequest::Callback handler);
    // The reply rules on a response: nothing for a failed exchange, a status outside 2xx, a
    // 4-byte body or anything that is not a list of well-formed entries.
    static std::optional<RankingReply> read(const engine::HttpResponse* response, uint64_t playerNumber);
};
