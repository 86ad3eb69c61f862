#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "api/RateLimiter.h"
#include "api/RequestBody.h"
#include "rules/Catalogue.h"
#include "rules/ReplayCheck.h"
#include "rules/SecretHasher.h"
#include "storage/Storage.h"

namespace server {

// How a submitted result is judged by its replay. Without a check, a replay cannot be verified
// and a submission that carries one waits (503).
struct ReplayPolicy {
    ReplayCheck* check = nullptr;
    bool requireReplay = true;  // refuse a result without its replay, or keep it unverified
    bool rankAutoplay = false;  // rank plays the autoplay made (a local demo server)
};

// The ten endpoints under php/: a request body in, a status and a JSON reply out. Knows nothing
// of HTTP, so the rules can be driven directly. Each endpoint is one row of a route table, which
// also says how large a body it takes, so that the HTTP side can refuse a larger one before it
// has read it.
class GameApi {
  public:
    struct Reply {
        int status = 200;
        std::string body;
        // For the log, never the reply: why the database could not serve the request.
        std::string problem = {};
    };

    // The largest ranking.php body: the result's fields and its replay as base64.
    static constexpr size_t kMaxRankingBody = terms::kMaxSubmissionBytes;

    GameApi(Storage& storage, const Catalogue& catalogue, const SecretHasher& hasher, RateLimiter& attempts,
            ReplayPolicy replays = {})
        : storage_(storage), catalogue_(catalogue), hasher_(hasher), attempts_(attempts), replays_(replays) {}

    // endpoint is the file name ("login.php"); client the peer's address for the rate limit.
    Reply handle(std::string_view endpoint, std::string_view body, const std::string& client);
    // The largest body endpoint takes; nothing for an endpoint that does not exist.
    static std::optional<size_t> bodyLimit(std::string_view endpoint);

  private:
    class Request;
    struct Route;
    static const Route* route(std::string_view endpoint);

    Reply setEntry(const Request& request);
    Reply getEntry(const Request& request);
    Reply login(const Request& request);
    Reply nameChange(const Request& request);
    Reply ranking(const Request& request);
    Reply getRanking(const Request& request);
    // The result judged by the replay it came with; nothing when it may be stored as it is.
    std::optional<Reply> judgeReplay(const Request& request, const PlayResult& result,
                                     ResultEvidence& evidence, bool& autoplay);
    Reply artists(const Request& request);
    Reply songs(const Request& request);
    Reply packs(const Request& request);
    Reply version(const Request& request);
    // The player whose entry and pass these are; checks both in constant time.
    std::optional<int64_t> identify(const std::string& entry, const std::string& pass);

    // Each chart's last reply, made once for the rows it was made of (a chart of the catalogue
    // each, so as many as the catalogue has charts).
    struct RankingReply {
        Ranking rows;
        std::string body;
    };

    Storage& storage_;
    const Catalogue& catalogue_;
    const SecretHasher& hasher_;
    RateLimiter& attempts_;
    ReplayPolicy replays_;
    std::mutex repliesMutex_;
    std::map<std::pair<int64_t, int64_t>, RankingReply> rankingReplies_;
};

}  // namespace server
