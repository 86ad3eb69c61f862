/*
 * Opens loopback TCP sockets from a chosen source address and moves raw bytes over them, with poll
 * bounding the waits for data so that a silent server cannot hang a test. A connection that could
 * not be made keeps the descriptor -1, which callers check through ok().
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace servertest {

int loopbackSocket(int port, const std::string& from, bool waitForConnect) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (waitForConnect ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    // The local port stays 0, so the kernel picks one. A non-blocking connect normally reports
    // failure while still in progress, so without waitForConnect its result is ignored.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && waitForConnect)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

RawConnection::RawConnection(int port, const std::string& from) : fd_(loopbackSocket(port, from)) {}

RawConnection::~RawConnection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool RawConnection::send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 2000) <= 0) {
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would
        // end the whole test program.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string RawConnection::receive(int timeoutMs) {
    std::string received;
    char buffer[65536];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // The timeout starts anew after every read, so it limits silence and not the total time.
        if (::poll(&p, 1, timeoutMs) <= 0) {
            break;
        }
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<size_t>(n));
    }
    return received;
}

bool RawConnection::closedWithin(int timeoutMs) {
    // One fixed deadline covers the whole call, however often data arrives. Bytes still pending
    // are read and dropped, since the close only shows after them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left > 0 ? left : 0)) <= 0) {
            return false;
        }
        if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) {
            return true;
        }
    }
    return false;
}

int statusOf(const std::string& reply) {
    // The code starts at offset 9, after "HTTP/1.1 ": "HTTP/1.1 404 Not Found" gives 404, and an
    // empty reply gives 0.
    return reply.rfind("HTTP/1.", 0) == 0 && reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

}  // namespace servertest
