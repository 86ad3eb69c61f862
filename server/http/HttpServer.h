#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "http/ConnectionTable.h"
#include "http/HttpExchange.h"
#include "http/HttpLimits.h"

namespace server {

struct HttpSettings {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string tlsCert, tlsKey;  // both or neither
    int ioThreads = HttpLimits::kDefaultIoThreads;
    size_t maxConnections = HttpLimits::kDefaultMaxConnections;
    size_t maxPerAddress = HttpLimits::kDefaultMaxPerAddress;
    std::set<std::string> uncappedAddresses;
};

// HTTP/1.1 on Boost.Beast: a fixed set of I/O threads runs every connection, and a connection
// holds no thread while it waits. A request's head, body and the wait for it each have a
// deadline; heads, header counts and bodies have caps (a body's cap is the handler's for its
// target, counted as chunks arrive); the framing must be unambiguous. Whatever breaks a rule is
// answered with its status and the connection closed, or just closed when nothing was asked.
class HttpServer {
  public:
    HttpServer(HttpSettings settings, HttpHandler& handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; false with the reason in error.
    bool bind(std::string& error);
    int port() const;
    bool tls() const { return !settings_.tlsCert.empty(); }
    // Serves on the I/O threads until stop() has closed every connection, or its deadline passed.
    void serve();
    // Stops accepting, closes the connections that are not in a request, and gives those that
    // are until the stop deadline; safe from any thread, before or during serve().
    void stop();
    size_t openConnections() const { return connections_.open(); }

  private:
    struct Impl;
    HttpSettings settings_;
    HttpHandler& handler_;
    ConnectionTable connections_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
