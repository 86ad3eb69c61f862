#pragma once

#include <chrono>
#include <cstddef>

namespace server {

// What one connection may take of the server. A client that is slower, larger or more numerous
// than these is cut off, so that it cannot hold what the players' requests need.
struct HttpLimits {
    // From a connection's first byte of a request to the end of its head.
    static constexpr std::chrono::seconds kHeadDeadline{10};
    // From the end of the head to the end of the body.
    static constexpr std::chrono::seconds kBodyDeadline{20};
    // How long a connection may wait, kept alive or new, before its next request begins.
    static constexpr std::chrono::seconds kIdleDeadline{20};
    // Writing one reply; a TLS handshake.
    static constexpr std::chrono::seconds kWriteDeadline{20};
    static constexpr std::chrono::seconds kHandshakeDeadline{10};
    // After SIGTERM: the requests in flight have this long to finish.
    static constexpr std::chrono::seconds kStopDeadline{10};
    // After a refusal: how long, and how much, the rest of the request is read and dropped so
    // that the refusal reaches the client before the connection closes.
    static constexpr std::chrono::seconds kDrainDeadline{2};
    static constexpr size_t kDrainBytes = 256 * 1024;

    static constexpr size_t kMaxHeaderBytes = 16 * 1024;
    static constexpr size_t kMaxHeaderCount = 100;
    // A connection's read buffer: a head, or a body at the largest endpoint limit and a chunk
    // header, never more.
    static constexpr size_t kMaxBufferBytes = 1024 * 1024;
    static constexpr size_t kFirstRead = 1024;

    static constexpr size_t kDefaultMaxConnections = 20000;
    static constexpr size_t kDefaultMaxPerAddress = 256;
    static constexpr int kDefaultIoThreads = 4;
};

}  // namespace server
