#include "LoopbackServer.h"

#include <chrono>

std::string LoopbackServer::Seen::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

LoopbackServer::LoopbackServer(const std::function<void(httplib::Server&)>& routes)
    : server_(std::make_unique<httplib::Server>()) {
    start(routes);
}

LoopbackServer::LoopbackServer(const std::function<void(httplib::Server&)>& routes,
                               const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), tls_(true) {
    start(routes);
}

void LoopbackServer::start(const std::function<void(httplib::Server&)>& routes) {
    // A TLS server with an unusable certificate or key ends here, with no port bound and no thread
    // started.
    if (!server_->is_valid()) {
        return;
    }
    // Recorded once handled but before the reply goes out, so a client that has its reply finds
    // its request here.
    server_->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({request.method, request.path, request.body, request.headers});
    });
    routes(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        port_ = 0;
        return;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a server that has begun to listen.
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

LoopbackServer::~LoopbackServer() {
    server_->stop();
    // No thread exists if start returned early.
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string LoopbackServer::url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<LoopbackServer::Seen> LoopbackServer::seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the caller can read it while requests still arrive.
    return seen_;
}
