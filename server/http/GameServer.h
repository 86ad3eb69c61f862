#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "api/GameApi.h"
#include "http/ServerOptions.h"
#include "web/RankingsPage.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace server {

// The HTTP side: routes the php/ endpoints to GameApi, the pages to RankingsPage, answers
// /health, caps bodies, and logs one line a request (method, path, status, time; never a body).
class GameServer {
  public:
    GameServer(const ServerOptions& options, Storage& storage, const Catalogue& catalogue,
               const SecretHasher& hasher);
    ~GameServer();

    // Binds; false with the reason in error. url() is valid afterwards.
    bool bind(std::string& error);
    const std::string& url() const { return url_; }
    // Serves until stop(); requests in flight are finished before it returns.
    bool serve();
    // Ends the serve() that runs or is about to run; safe from any thread.
    void stop();

  private:
    void routes();
    // The address the attempt limit counts: the peer, or the client a trusted balancer names.
    std::string clientAddress(const httplib::Request& request) const;

    ServerOptions options_;
    Storage& storage_;
    RateLimiter attempts_;
    GameApi api_;
    RankingsPage pages_;
    std::unique_ptr<httplib::Server> http_;
    std::string url_;
    std::atomic<bool> serveEnded_ = false;
};

}  // namespace server
