#pragma once

#include <string>

namespace servertest {

// A loopback connection a test drives byte by byte: it can send part of a request, hold the
// connection open doing nothing, and tell whether the server has closed it.
class RawConnection {
  public:
    // Connects from `from` (any 127.0.0.0/8 address) to port; ok() says whether it did.
    RawConnection(int port, const std::string& from = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Sends what it can of bytes; false when the server no longer takes them.
    bool send(const std::string& bytes);
    // What the server sent until it closed or timeoutMs passed without anything new.
    std::string receive(int timeoutMs);
    // Whether the server closed the connection (or reset it) within timeoutMs.
    bool closedWithin(int timeoutMs);

  private:
    int fd_ = -1;
};

// A TCP socket from `from` (any 127.0.0.0/8 address) to 127.0.0.1:port: connected, or with
// waitForConnect false, non-blocking and connecting (so a server that does not accept stalls
// nothing). -1 when it cannot be made.
int loopbackSocket(int port, const std::string& from, bool waitForConnect = true);

// The status of the first reply in raw bytes; 0 when there is none.
int statusOf(const std::string& reply);

}  // namespace servertest
