#include "LoadDriver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace serverbench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReplyTimeoutSeconds = 3;

class Connection {
  public:
    explicit Connection(int port) : port_(port) {}
    ~Connection() { close(); }

    // One exchange; the status, or 0 when the connection broke. Reconnects as needed.
    int exchange(const std::string& request, size_t& bodyBytes) {
        // A kept-alive connection that the server has closed shows up only when send() or
        // receive() fails, so one failure is retried on a new socket. A request whose reply was
        // lost is therefore sent a second time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd_ < 0 && !open()) {
                return 0;
            }
            if (send(request)) {
                const int status = receive(bodyBytes);
                if (status > 0) {
                    return status;
                }
            }
            close();  // the server ended the kept-alive connection; try once more on a new one
        }
        return 0;
    }

  private:
    bool open() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port_));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A server that stops answering counts as failures, not as a benchmark that never ends.
        timeval timeout{kReplyTimeoutSeconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            close();
            return false;
        }
        buffer_.clear();
        return true;
    }

    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    bool send(const std::string& request) {
        size_t sent = 0;
        while (sent < request.size()) {
            // The kernel may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a
            // closed peer into an error return; SIGPIPE would end the whole benchmark.
            const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    int receive(size_t& bodyBytes) {
        size_t headerEnd;
        while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill()) {
                return 0;
            }
        }
        const int status = std::atoi(buffer_.c_str() + 9);
        // Field names in any case: HAProxy sends them in lower case.
        std::string head = buffer_.substr(0, headerEnd);
        for (char& c : head) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto at = head.find("content-length: ");
        const size_t length = at != std::string::npos ? std::strtoul(head.c_str() + at + 16, nullptr, 10) : 0;
        const size_t total = headerEnd + 4 + length;
        while (buffer_.size() < total) {
            if (!fill()) {
                return 0;
            }
        }
        const bool closing = head.find("connection: close") != std::string::npos;
        buffer_.erase(0, total);
        bodyBytes = length;
        if (closing) {
            close();
        }
        return status;
    }

    bool fill() {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int port_;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace

LoadFigures drive(int port, const std::string& path, int connections, double seconds,
                  const std::function<std::string(int, uint64_t)>& body) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    std::atomic<uint64_t> failures{0};
    std::atomic<size_t> replyBytes{0};
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        // c is copied because the loop changes it; the other captures are references, valid until
        // the joins below.
        threads.emplace_back([&, c] {
            Connection connection(port);
            auto& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(200000);
            for (uint64_t n = 0; Clock::now() < end; ++n) {
                const std::string payload = body(c, n);
                const std::string request =
                    "POST " + path +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(payload.size()) +
                    "\r\n\r\n" + payload;
                size_t bytes = 0;
                const auto sent = Clock::now();
                const int status = connection.exchange(request, bytes);
                // Includes any reconnect, but not the making of the body.
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                if (status != 200) {
                    ++failures;
                    if (status == 0) {
                        // Keeps a thread from spinning while the server refuses connections.
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                    continue;
                }
                replyBytes = bytes;
                mine.push_back(ms);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Taken after the joins, since exchanges begun before the deadline may finish after it.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto& l : latencies) {
        all.insert(all.end(), l.begin(), l.end());
    }
    LoadFigures figures;
    figures.requests = all.size();
    figures.failures = failures;
    figures.replyBytes = replyBytes;
    figures.perSecond = static_cast<double>(all.size()) / elapsed;
    if (!all.empty()) {
        std::sort(all.begin(), all.end());
        // With 200 samples these are indexes 100 and 198; with one sample both are index 0.
        figures.p50Ms = all[all.size() / 2];
        figures.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return figures;
}

}  // namespace serverbench
