/*
 * Turns parsed HTTP requests into game replies, pages, replay files and status answers. The
 * connection side calls handle(), which answers some routes on the calling thread and wraps the
 * others in jobs for one of two bounded pools; onPool() turns a job's result, an exception or a
 * full queue into a single reply. Once that reply has been written, answered() counts and logs it.
 * bind() has to succeed before serve(), and serve() finishes the pools after the connections have
 * ended. Jobs hold a pointer to this object, so they must end before its members go.
 */
#include "http/GameServer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "api/JsonText.h"
#include "api/RequestBody.h"
#include "replay/ReplayBase64.h"
#include "rules/TextRules.h"

namespace server {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kHtml = "text/html; charset=utf-8";
// The content type of the Prometheus text format, version parameter included.
constexpr const char* kMetricsType = "text/plain; version=0.0.4; charset=utf-8";
constexpr std::string_view kPhp = "/php/";
constexpr std::string_view kRankings = "/rankings/";
constexpr std::string_view kReplays = "/replays/";
constexpr std::string_view kSubmission = "ranking.php";
constexpr const char* kReplayType = "application/octet-stream";
// Each pool has its own bound: a request that finds its queue full is answered 503 by onPool() at
// once instead of lengthening the wait.
constexpr size_t kMaxQueuedSubmissions = 1024;
constexpr size_t kMaxQueuedRequests = 4096;
constexpr size_t kLoggedPathLength = 200;
constexpr size_t kLoggedNoteLength = 200;

// One write a line, so lines from several threads never interleave.
void writeLog(const char* line, int length, size_t capacity) {
    // snprintf returns a negative number on failure and, for text that did not fit, the length the
    // whole text would have had. A result of 900 for a buffer of 768 therefore writes 767 bytes,
    // leaving out the closing NUL.
    if (length > 0) {
        const ssize_t ignored =
            ::write(STDERR_FILENO, line, std::min<size_t>(static_cast<size_t>(length), capacity - 1));
        (void)ignored;
    }
}

// Cut short and stripped of control characters, so that hostile text cannot forge log lines.
std::string loggable(std::string_view text, size_t length) {
    std::string out;
    for (const char c : text.substr(0, length)) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative, count as
        // below 0x20 and turn every UTF-8 letter into question marks.
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    }
    return out;
}

// The name a request is counted under in the metrics: "/php/ranking.php" gives "ranking.php",
// "/health" gives "health", and "/" and "/rankings/12/3" both give "page". The result is a view
// into path and lives no longer than its text.
std::string_view endpointLabel(std::string_view path) {
    if (path.rfind(kPhp, 0) == 0) {
        return path.substr(kPhp.size());
    }
    if (path == "/" || path.rfind(kRankings, 0) == 0) {
        return "page";
    }
    // A request refused before its target was read has an empty path; substr(1) on that would
    // throw, so the start is held to the length.
    return path.substr(std::min<size_t>(1, path.size()));
}

// The numbers of a path "PREFIX/N/N..." (count of them, each 1 to 19 digits and not negative);
// nothing for any other path.
std::optional<std::vector<int64_t>> pathNumbers(std::string_view path, std::string_view prefix,
                                                size_t count) {
    if (path.rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    std::string_view rest = path.substr(prefix.size());
    std::vector<int64_t> numbers;
    for (size_t i = 0; i < count; ++i) {
        // Every number but the last ends at the next slash; the last takes all that is left. For
        // "/rankings/12/3" the rest is "12/3": the first round finds the slash at 2 and takes 12,
        // the second takes the remaining "3" whole.
        const auto slash = i + 1 < count ? rest.find('/') : rest.size();
        // A piece has 1 to 18 characters, so its value stays below the int64_t maximum, which has
        // 19 digits. An empty piece, as in "/rankings//3", ends here too.
        if (slash == std::string_view::npos || slash == 0 || slash > 18) {
            return std::nullopt;
        }
        const auto n = parseDecimal(rest.substr(0, slash));
        if (!n || *n < 0) {
            return std::nullopt;
        }
        numbers.push_back(*n);
        // After the last number slash + 1 lies one past the end, where substr would throw; the min
        // makes the rest empty instead.
        rest = rest.substr(std::min(rest.size(), slash + 1));
    }
    return numbers;
}

// "/rankings/SONG/DIFF"; nothing for any other path.
std::optional<std::pair<int64_t, int64_t>> rankingsChart(std::string_view path) {
    const auto numbers = pathNumbers(path, kRankings, 2);
    if (!numbers) {
        return std::nullopt;
    }
    return std::make_pair((*numbers)[0], (*numbers)[1]);
}

HttpSettings httpSettings(const ServerOptions& options) {
    HttpSettings settings;
    settings.host = options.host;
    settings.port = options.port;
    settings.tlsCert = options.tlsCert;
    settings.tlsKey = options.tlsKey;
    settings.ioThreads = options.threads;
    settings.maxConnections = options.maxConnections;
    settings.maxPerAddress = options.maxConnectionsPerAddress;
    // Many clients reach the server through one proxy address, and the per-address cap would count
    // them as a single client.
    settings.uncappedAddresses.insert(options.trustedProxies.begin(), options.trustedProxies.end());
    return settings;
}

}  // namespace

// http_ receives *this before the pools exist. That holds because HttpServer just keeps the
// reference until serve() runs, and by then every member is built.
GameServer::GameServer(const ServerOptions& options, Storage& storage, const Catalogue& catalogue,
                       const SecretHasher& hasher, ReplayCheck* replays)
    : options_(options),
      storage_(storage),
      attempts_(options.attemptBurst, options.attemptsPerMinute),
      api_(storage, catalogue, hasher, attempts_, {replays, options.requireReplay, options.rankAutoplay}),
      pages_(storage, catalogue),
      http_(httpSettings(options), *this),
      pool_(static_cast<size_t>(options.poolSize()), kMaxQueuedRequests),
      verifyPool_(static_cast<size_t>(options.verifyPoolSize()), kMaxQueuedSubmissions) {}

// serve() finishes the pools itself; this covers an object that goes without having served. It
// cannot be left to the pools' own destructors: healthMutex_ and lastHealth_ are declared after
// them, so they are destroyed first, while a health() job could still be using them.
GameServer::~GameServer() {
    verifyPool_.finish();
    pool_.finish();
}

bool GameServer::bind(std::string& error) {
    if (!http_.bind(error)) {
        return false;
    }
    const bool v6 = options_.host.find(':') != std::string::npos;
    // A colon in the host means an IPv6 literal, which a URL puts in brackets to keep its colons
    // apart from the port's. The port is asked of the listening socket, so a configured port of 0
    // shows as the one the system chose.
    url_ = std::string(http_.tls() ? "https://" : "http://") + (v6 ? "[" : "") + options_.host +
           (v6 ? "]" : "") + ":" + std::to_string(http_.port()) + "/";
    return true;
}

bool GameServer::serve() {
    // Returns once the connections' side has ended. Finishing the pools earlier would take them
    // away from requests still being read.
    http_.serve();
    verifyPool_.finish();
    pool_.finish();
    return true;
}

void GameServer::stop() {
    http_.stop();
}

// Asked as soon as a request's head is read, before its body. Anything but a POST gets 0, so a GET
// that declares even one byte of body is refused.
size_t GameServer::bodyLimit(std::string_view method, std::string_view path) const {
    if (method != "POST") {
        return 0;
    }
    if (path.rfind(kPhp, 0) == 0) {
        return GameApi::bodyLimit(path.substr(kPhp.size())).value_or(RequestBody::kMaxBytes);
    }
    return RequestBody::kMaxBytes;
}

void GameServer::handle(HttpRequest request, HttpRespond respond) {
    // A view into request.target. It must not be used once request has been moved, which is why
    // the jobs below call request.path() again or take a copy of the path.
    const std::string_view path = request.path();
    if (request.method == "POST" && path.rfind(kPhp, 0) == 0) {
        // The game sends no content type, and some clients send a form type for a JSON body: the
        // body is read as JSON whatever the header says.
        const std::string client = clientAddress(request);
        // Chosen before request is moved into the job, because path still points into it here.
        WorkPool& pool = path.substr(kPhp.size()) == kSubmission ? verifyPool_ : pool_;
        return onPool(pool, std::move(respond), [this, request = std::move(request), client] {
            const auto reply = api_.handle(request.path().substr(kPhp.size()), request.body, client);
            return HttpResponse{reply.status, kJson, reply.body, reply.problem};
        });
    }
    if (request.method != "GET") {
        return respond(HttpResponse{404, kJson, jsonError("not found"), {}});
    }
    if (path == "/health") {
        return onPool(std::move(respond), [this] { return health(); });
    }
    if (path == "/metrics") {
        // Answered on the calling thread, so the metrics can be read even while the pool's queue
        // is full. The figures are those of the database pool; verifyPool_ is not among them.
        Metrics::Gauges gauges{http_.openConnections(), pool_.size(), pool_.busy(), pool_.queued()};
        return respond(HttpResponse{200, kMetricsType, metrics_.text(gauges), {}});
    }
    if (path == "/") {
        return respond(HttpResponse{200, kHtml, pages_.songList(), {}});
    }
    if (path.rfind(kReplays, 0) == 0) {
        // The job outlives this call and the request with it, so it carries its own copy of the
        // path.
        return onPool(std::move(respond), [this, target = std::string(path)] { return replay(target); });
    }
    if (rankingsChart(path)) {
        return onPool(std::move(respond),
                      [this, target = std::string(path)] { return rankingsPage(target); });
    }
    respond(HttpResponse{404, kJson, jsonError("not found"), {}});
}

void GameServer::onPool(HttpRespond respond, std::function<HttpResponse()> work) {
    onPool(pool_, std::move(respond), std::move(work));
}

void GameServer::onPool(WorkPool& pool, HttpRespond respond, std::function<HttpResponse()> work) {
    // Shared between the job and the refusal below, since which of them answers is known only
    // after post() returns. Exactly one of them calls it: the job if it was queued, otherwise this
    // function.
    auto shared = std::make_shared<HttpRespond>(std::move(respond));
    const bool queued = pool.post([shared, work = std::move(work)] {
        HttpResponse response;
        try {
            response = work();
        } catch (const std::exception& e) {
            // The exception's text goes into the log note; the client sees just "internal error".
            response = HttpResponse{500, kJson, jsonError("internal error"), e.what()};
        }
        (*shared)(std::move(response));
    });
    if (!queued) {
        (*shared)(HttpResponse{503, kJson, jsonError("the server is busy, try again"), "work pool full"});
    }
}

// "/replays/PLAYER/SONG/DIFF": the replay kept with that player's ranked best of the chart, the
// file's bytes as the game wrote them.
HttpResponse GameServer::replay(std::string_view path) {
    const auto numbers = pathNumbers(path, kReplays, 3);
    std::optional<std::string> stored;
    try {
        // A path that does not parse skips the database and ends in the same 404 as a play without
        // a replay.
        stored = numbers ? storage_.bestReplay((*numbers)[0], (*numbers)[1], (*numbers)[2]) : std::nullopt;
    } catch (const StorageError& e) {
        return HttpResponse{503, kJson, jsonError("the database is not available"), e.what()};
    }
    if (!stored) {
        return HttpResponse{404, kJson, jsonError("no replay of that play"), {}};
    }
    auto bytes = ReplayBase64::decode(*stored);
    if (!bytes) {
        // The text came from the database, so a failure to decode it is answered as the server's
        // error, not the client's.
        return HttpResponse{500, kJson, jsonError("internal error"), "a stored replay is not base64"};
    }
    return HttpResponse{200, kReplayType, std::move(*bytes), {}};
}

HttpResponse GameServer::health() {
    const std::string problem = storage_.writeProblem();
    {
        // The log says when writes stop and start again, not at every check.
        std::lock_guard<std::mutex> lock(healthMutex_);
        // lastHealth_ starts empty, so a healthy start logs nothing, while a change from one
        // reason to another is logged as well. The lock keeps two checks on different pool threads
        // from both reporting the same change.
        if (problem != lastHealth_) {
            char line[512];
            const int n =
                problem.empty()
                    ? std::snprintf(line, sizeof line, "velnari-server: the database takes writes again\n")
                    : std::snprintf(line, sizeof line, "velnari-server: the database takes no writes: %s\n",
                                    loggable(problem, kLoggedNoteLength).c_str());
            writeLog(line, n, sizeof line);
            lastHealth_ = problem;
        }
    }
    if (problem.empty()) {
        return HttpResponse{200, kJson, "{\"status\":\"ok\"}", {}};
    }
    std::string body = "{\"status\":\"database unavailable\",\"reason\":";
    appendJsonString(body, problem);
    body += '}';
    return HttpResponse{503, kJson, body, problem};
}

HttpResponse GameServer::rankingsPage(std::string_view path) {
    // Used below without a test: handle() sends a path here only after rankingsChart() has
    // accepted it, and any new caller has to do the same.
    const auto chart = rankingsChart(path);
    std::optional<std::string> page;
    try {
        page = pages_.table(chart->first, chart->second);
    } catch (const StorageError& e) {
        return HttpResponse{503, kJson, jsonError("the database is not available"), e.what()};
    }
    // A chart that the pages do not know gets an HTML 404, as a person is likely reading it; a
    // database failure above is JSON.
    return page ? HttpResponse{200, kHtml, *page, {}}
                : HttpResponse{404, kHtml, RankingsPage::notFound(), {}};
}

// Called by the connection after the write has ended, whether or not it succeeded, so the status
// is the one chosen for the client. Requests refused before their head was understood arrive with
// an empty method and path, shown as "-".
void GameServer::answered(const HttpRequest& request, int status, double seconds, std::string_view note) {
    const std::string_view path = request.path();
    metrics_.record(endpointLabel(path), status, seconds);
    // The path only: no query, no body, so no pass or session code can reach the log.
    char line[768];
    const std::string shown = loggable(path, kLoggedPathLength);
    const std::string method = loggable(request.method.empty() ? "-" : request.method, 16);
    const int n =
        note.empty()
            ? std::snprintf(line, sizeof line, "%s %s %s %d %.1fms\n", request.peer.c_str(), method.c_str(),
                            shown.empty() ? "-" : shown.c_str(), status, seconds * 1000)
            : std::snprintf(line, sizeof line, "%s %s %s %d %.1fms: %s\n", request.peer.c_str(),
                            method.c_str(), shown.empty() ? "-" : shown.c_str(), status, seconds * 1000,
                            loggable(note, kLoggedNoteLength).c_str());
    writeLog(line, n, sizeof line);
}

std::string GameServer::clientAddress(const HttpRequest& request) const {
    const auto& proxies = options_.trustedProxies;
    // The header counts only when the connection comes from a listed proxy. Anyone else could
    // write any address there and escape the attempt limit, so for them it is the peer.
    if (std::find(proxies.begin(), proxies.end(), request.peer) == proxies.end() ||
        !request.hasForwardedFor) {
        return request.peer;
    }
    // The balancer appends the address it saw, so the last entry is the only one it vouches for.
    const std::string& forwarded = request.forwardedFor;
    const auto comma = forwarded.rfind(',');
    // From "a, b" this takes " b", which the next two lines trim to "b". Without a comma the whole
    // header is the entry.
    std::string client = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
    // An entry of nothing but spaces is erased whole here, since npos as a count means the rest of
    // the string; the next line then erases from 0, and the peer is used instead.
    client.erase(0, client.find_first_not_of(' '));
    client.erase(client.find_last_not_of(' ') + 1);
    return client.empty() ? request.peer : client.substr(0, 64);
}

}  // namespace server
