#pragma once

#include <string>
#include <string_view>

#include "http/RateLimiter.h"
#include "rules/Catalogue.h"
#include "rules/SecretHasher.h"
#include "storage/Storage.h"

namespace server {

// The ten endpoints under php/: a request body in, a status and a JSON reply out. Knows nothing
// of HTTP, so the rules can be driven directly.
class GameApi {
  public:
    struct Reply {
        int status = 200;
        std::string body;
    };

    static constexpr int kRankingLength = 100;
    static constexpr const char* kRankedRoom = "1";

    GameApi(Storage& storage, const Catalogue& catalogue, const SecretHasher& hasher, RateLimiter& attempts)
        : storage_(storage), catalogue_(catalogue), hasher_(hasher), attempts_(attempts) {}

    // endpoint is the file name ("login.php"); client the peer's address for the rate limit.
    Reply handle(std::string_view endpoint, std::string_view body, const std::string& client);

  private:
    class Request;

    Reply setEntry(const Request& request);
    Reply getEntry(const Request& request);
    Reply login(const Request& request);
    Reply nameChange(const Request& request);
    Reply ranking(const Request& request);
    Reply getRanking(const Request& request);
    // The player whose entry and pass these are; checks both in constant time.
    std::optional<int64_t> identify(const std::string& entry, const std::string& pass);

    Storage& storage_;
    const Catalogue& catalogue_;
    const SecretHasher& hasher_;
    RateLimiter& attempts_;
};

}  // namespace server
