#include "http/GameServer.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "api/JsonText.h"
#include "api/RequestBody.h"
#include "rules/TextRules.h"

namespace server {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr int kBacklog = 1024;

thread_local std::chrono::steady_clock::time_point requestStart;

// The library listens with a backlog of 5, which drops connections when many clients arrive at
// once; listening again on the bound socket widens it.
template <typename Base>
class WideListener : public Base {
  public:
    using Base::Base;
    void widenBacklog() { ::listen(this->svr_sock_, kBacklog); }
};

void logRequest(const httplib::Request& request, const httplib::Response& response) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart).count();
    // The path only: no query, no body, so no pass or session code can reach the log. Paths are
    // cut short and stripped of control characters so a hostile one cannot forge log lines.
    std::string path;
    for (const char c : request.path.substr(0, 200)) {
        path += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    }
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%s %s %s %d %.1fms\n", request.remote_addr.c_str(),
                                request.method.c_str(), path.c_str(), response.status, ms);
    if (n > 0) {
        // One write a line, so lines from several threads never interleave.
        const ssize_t ignored =
            ::write(STDERR_FILENO, line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
        (void)ignored;
    }
}

}  // namespace

GameServer::GameServer(const ServerOptions& options, Storage& storage, const Catalogue& catalogue,
                       const SecretHasher& hasher)
    : options_(options),
      storage_(storage),
      attempts_(options.attemptBurst, options.attemptsPerMinute),
      api_(storage, catalogue, hasher, attempts_),
      pages_(storage, catalogue) {
    if (!options.tlsCert.empty()) {
        http_ = std::make_unique<WideListener<httplib::SSLServer>>(options.tlsCert.c_str(),
                                                                   options.tlsKey.c_str());
    } else {
        http_ = std::make_unique<WideListener<httplib::Server>>();
    }
    routes();
}

GameServer::~GameServer() = default;

void GameServer::routes() {
    auto& http = *http_;
    const size_t threads = static_cast<size_t>(options_.threads);
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_payload_max_length(RequestBody::kMaxBytes);
    http.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; with Nagle's algorithm the body then waits for
    // the client's delayed ACK, 40 ms a reply on a kept-alive connection.
    http.set_tcp_nodelay(true);
    http.set_read_timeout(10);
    http.set_write_timeout(10);
    http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_logger(logRequest);
    http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            const int status = response.status;
            response.set_content(jsonError(status == 413   ? "body too large"
                                           : status == 404 ? "not found"
                                                           : "bad request"),
                                 kJson);
        }
    });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content(jsonError("internal error"), kJson);
    });

    http.Post(
        R"(/php/([A-Za-z]+\.php))", [this](const httplib::Request& request, httplib::Response& response) {
            // The game sends no content type, and some clients send a form type for a JSON body: the
            // body is read as JSON whatever the header says.
            const auto reply = api_.handle(request.matches[1].str(), request.body, clientAddress(request));
            response.status = reply.status;
            response.set_content(reply.body, kJson);
        });
    http.Get("/health", [this](const httplib::Request&, httplib::Response& response) {
        const bool ok = storage_.healthy();
        response.status = ok ? 200 : 503;
        response.set_content(ok ? "{\"status\":\"ok\"}" : "{\"status\":\"database unavailable\"}", kJson);
    });
    http.Get("/", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(pages_.songList(), kHtml);
    });
    http.Get(R"(/rankings/([0-9]{1,9})/([0-9]{1,9}))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 std::optional<std::string> page;
                 try {
                     page = pages_.table(*parseDecimal(request.matches[1].str()),
                                         *parseDecimal(request.matches[2].str()));
                 } catch (const StorageError&) {
                     response.status = 503;
                     response.set_content(jsonError("the database is not available"), kJson);
                     return;
                 }
                 response.status = page ? 200 : 404;
                 response.set_content(page ? *page : RankingsPage::notFound(), kHtml);
             });
}

std::string GameServer::clientAddress(const httplib::Request& request) const {
    const auto& proxies = options_.trustedProxies;
    if (std::find(proxies.begin(), proxies.end(), request.remote_addr) == proxies.end() ||
        !request.has_header("X-Forwarded-For")) {
        return request.remote_addr;
    }
    // The balancer appends the address it saw, so the last entry is the only one it vouches for.
    const std::string forwarded = request.get_header_value("X-Forwarded-For");
    const auto comma = forwarded.rfind(',');
    std::string client = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
    client.erase(0, client.find_first_not_of(' '));
    client.erase(client.find_last_not_of(' ') + 1);
    return client.empty() ? request.remote_addr : client.substr(0, 64);
}

bool GameServer::bind(std::string& error) {
    int port = options_.port;
    if (port == 0) {
        port = http_->bind_to_any_port(options_.host);
    } else if (!http_->bind_to_port(options_.host, port)) {
        port = -1;
    }
    if (port <= 0 || !http_->is_valid()) {
        error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
        return false;
    }
    if (auto* wide = dynamic_cast<WideListener<httplib::Server>*>(http_.get())) {
        wide->widenBacklog();
    } else if (auto* wideTls = dynamic_cast<WideListener<httplib::SSLServer>*>(http_.get())) {
        wideTls->widenBacklog();
    }
    const bool v6 = options_.host.find(':') != std::string::npos;
    url_ = std::string(options_.tlsCert.empty() ? "http://" : "https://") + (v6 ? "[" : "") + options_.host +
           (v6 ? "]" : "") + ":" + std::to_string(port) + "/";
    return true;
}

bool GameServer::serve() {
    const bool served = http_->listen_after_bind();
    serveEnded_ = true;
    return served;
}

void GameServer::stop() {
    // The listener forgets a stop asked before it has started (a signal just after start-up), so
    // wait until it runs, or until serve() has given up without running.
    while (!http_->is_running() && !serveEnded_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    http_->stop();
}

}  // namespace server
