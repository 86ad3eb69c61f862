#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "api/GameApi.h"
#include "http/HttpServer.h"
#include "http/Metrics.h"
#include "http/ServerOptions.h"
#include "http/WorkPool.h"
#include "web/RankingsPage.h"

namespace server {

// The routes: the php/ endpoints to GameApi and the pages to RankingsPage, both on the database
// pool; /health and /metrics; one log line a request (address, method, path, status, time, and
// why when the database failed; never a body).
class GameServer : public HttpHandler {
  public:
    GameServer(const ServerOptions& options, Storage& storage, const Catalogue& catalogue,
               const SecretHasher& hasher, ReplayCheck* replays = nullptr);
    ~GameServer() override;

    // Binds; false with the reason in error. url() is valid afterwards.
    bool bind(std::string& error);
    const std::string& url() const { return url_; }
    // Serves until stop(); requests in flight are finished (within the stop deadline) and the
    // database pool is idle before it returns.
    bool serve();
    // Ends the serve() that runs or is about to run; safe from any thread.
    void stop();

    size_t bodyLimit(std::string_view method, std::string_view path) const override;
    void handle(HttpRequest request, HttpRespond respond) override;
    void answered(const HttpRequest& request, int status, double seconds, std::string_view note) override;

  private:
    // The address the attempt limit counts: the peer, or the client a trusted balancer names.
    std::string clientAddress(const HttpRequest& request) const;
    // Runs work on the database pool and answers with what it returns; 503 when the pool's
    // queue is full.
    void onPool(HttpRespond respond, std::function<HttpResponse()> work);
    void onPool(WorkPool& pool, HttpRespond respond, std::function<HttpResponse()> work);
    HttpResponse replay(std::string_view path);
    HttpResponse health();
    HttpResponse rankingsPage(std::string_view path);

    ServerOptions options_;
    Storage& storage_;
    RateLimiter attempts_;
    GameApi api_;
    RankingsPage pages_;
    Metrics metrics_;
    HttpServer http_;
    // After http_, so that it goes first: no database work outlives the connections' side.
    WorkPool pool_;
    // Submissions, which re-simulate their replays, have threads of their own: a stream of heavy
    // replays waits here and leaves the database pool to every other request.
    WorkPool verifyPool_;
    std::string url_;
    std::mutex healthMutex_;
    std::string lastHealth_;
};

}  // namespace server
