#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace engine {

class HttpRequest;

// The asynchronous HTTP client. The network work runs on one worker thread of its own; replies
// come back on the main thread, at the start of a frame, through deliverResponses (the program's
// frame loop calls it; a frozen frame loop delivers nothing). Everything here but the worker
// itself is for the main thread.
//
// - Addresses: https is verified against the system's certificates. Plain http is refused
//   (a failed response) except for loopback hosts and for addresses under a prefix given to
//   allowPlainHttp (a server the player named). No other scheme is fetched; redirects are not
//   followed.
// - Time-outs: 10 s to connect and 30 s for the whole exchange by default, so a dead server
//   ends in a failed response. Bodies above 16 MiB fail too.
// - Cookies: once enabled, cookies that servers set are sent back on later requests and kept
//   in a file (owner-only permissions) for later runs; the temporary copies of that file that a
//   killed run left behind are removed when it is first used.
// - Nothing is added to a request: no headers of the caller's, the body as given.
class HttpClient {
  public:
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kTotalTimeoutMs = 30000;
    static constexpr std::size_t kMaxResponseBytes = std::size_t{16} << 20;
    static constexpr const char* kDefaultCookieFile = "cookies.txt";

    // Readies the network library. Call once before any other thread starts (the program does
    // so first thing); getInstance calls it too, for programs that have no other threads.
    static void initialize();
    static HttpClient* getInstance();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Keeps cookies in cookieFile, or in kDefaultCookieFile of the writable directory for "".
    // Naming another file than before forgets the cookies of the old one.
    void enableCookies(const std::string& cookieFile = "");
    // The file in use; "" while cookies are off.
    std::string getCookieFilename() const;

    // Lets plain http reach addresses that begin with urlPrefix ("http://host:port/").
    void allowPlainHttp(const std::string& urlPrefix);
    // The time-outs of requests sent from now on, in milliseconds (for tests of slow servers).
    void setTimeouts(int connectMs, int totalMs);

    // Sends the request; its callback runs when its reply is delivered, also for a request
    // refused at once (a failed response). Takes a reference of its own.
    void send(HttpRequest* request);

    // Delivers the replies that have arrived, each exactly once, in the order their requests
    // were sent; a callback whose owner is gone is skipped. With waitForSent it first waits
    // (bounded by the time-outs) for every request sent before this call, so each reply comes
    // at the first frame after the one that sent it, as fixed-step runs need. Replies to
    // requests sent from a callback come at the next call. Returns the number handled.
    std::size_t deliverResponses(bool waitForSent = false);
    // Sent and not yet delivered.
    std::size_t pendingCount() const;

    // Stops the worker: transfers in flight are abandoned and replies not yet delivered are
    // dropped (their requests released, no callback runs). The next send starts it again.
    void shutdown();

  private:
    struct Impl;
    HttpClient();
    ~HttpClient();
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
