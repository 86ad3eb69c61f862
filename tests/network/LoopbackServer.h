#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP (or, with a certificate, HTTPS) server on a free loopback port for the length of a
// test, with the routes the test gives, recording every request it answered.
class LoopbackServer {
  public:
    struct Seen {
        std::string method;
        std::string path;
        std::string body;
        httplib::Headers headers;
        bool hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
        std::string header(const std::string& name) const;
    };

    explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes);
    // HTTPS with this certificate and key (PEM files).
    LoopbackServer(const std::function<void(httplib::Server&)>& routes, const std::string& certFile,
                   const std::string& keyFile);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:PORT/" (https for the TLS server).
    std::string url() const;
    std::vector<Seen> seen() const;

  private:
    void start(const std::function<void(httplib::Server&)>& routes);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};
