#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace server {

// A whole request as the HTTP side hands it on: framing, limits and deadlines are behind it.
struct HttpRequest {
    std::string method;
    std::string target;  // as sent, query included
    std::string body;
    std::string peer;          // the connection's address
    std::string forwardedFor;  // the X-Forwarded-For header, when there is one
    bool hasForwardedFor = false;

    // The target without its query.
    std::string_view path() const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    // Said in the request's log line, never sent: why a request could not be served.
    std::string logNote;
};

// Called once with the reply, from any thread.
using HttpRespond = std::function<void(HttpResponse)>;

// What a server does with requests: how large a body each may have, what it answers, and what
// happened to each (for the log and the metrics).
class HttpHandler {
  public:
    virtual ~HttpHandler() = default;
    virtual size_t bodyLimit(std::string_view method, std::string_view path) const = 0;
    virtual void handle(HttpRequest request, HttpRespond respond) = 0;
    // Every request that got a reply, the refused ones too (with what was known of them).
    virtual void answered(const HttpRequest& request, int status, double seconds, std::string_view note) = 0;
};

}  // namespace server
