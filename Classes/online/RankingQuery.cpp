/*
 * Sends the ranking request and turns its response into rows; the two halves share no state, so
 * the handler given to send has to pass the response on to read.
 */
#include "online/RankingQuery.h"

#include "engine/HttpResponse.h"
#include "shared/ServerReply.h"
#include "shared/Vornix.h"

void RankingQuery::send(engine::Ref* owner, int songId, int difficulty,
                        engine::HttpRequest::Callback handler) {
    picojson::object fields = Vornix::getJsonData();
    fields["mid"] = picojson::value(std::to_string(songId));
    fields["diff"] = picojson::value(std::to_string(difficulty));
    fields["room"] = picojson::value(std::string("1"));
    Vornix::postJson("getRanking.php", "GetRanking", fields, owner, std::move(handler));
}

std::optional<RankingReply> RankingQuery::read(const engine::HttpResponse* response, uint64_t playerNumber) {
    const std::optional<picojson::array> entries = ServerReply::array(response);
    // An empty array passes this test and gives a reply without rows, which is not the same as
    // nothing.
    if (!entries) {
        return std::nullopt;
    }
    return RankingReply::fromEntries(*entries, playerNumber);
}
