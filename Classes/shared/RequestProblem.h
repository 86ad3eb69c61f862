#pragma once

#include <string>

namespace engine {
class HttpResponse;
}

// What went wrong with an exchange with the game server, in words for stderr, and the one place
// that says it: a request that fails the same way again and again (a retry loop, a round of the
// outbox) is reported once, and again only when its problem changes or after it has gone well.
class RequestProblem {
  public:
    RequestProblem() = delete;

    // "cannot reach URL (why)", "URL: status N (the server's error)", "URL: timed out ...",
    // "URL: the reply is larger than ..."; "" for a 2xx reply.
    static std::string of(const engine::HttpResponse* response);

    // "URL: malformed reply (why)": a reply that came whole but cannot be used.
    static std::string malformed(const engine::HttpResponse* response, const std::string& why);

    // Says "velnari: PROBLEM" on stderr unless it is what was said last for ENDPOINT (its details
    // in brackets aside).
    static void report(const std::string& endpoint, const std::string& problem);
    // The endpoint has answered well: its next problem is said again.
    static void clear(const std::string& endpoint);
    // The last problem reported; "" when none has been, or the endpoint that had it has answered
    // well since.
    static std::string last();
    // The last problem, else `otherwise`: what a run that gives up names as its cause.
    static std::string lastOr(const std::string& otherwise);
    // Forgets everything said (a test's fresh start).
    static void resetForTesting();

    // How much of a refusal's own text is quoted.
    static constexpr std::size_t kQuotedCharacters = 120;
};
