#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace serverbench {

struct LoadFigures {
    double perSecond = 0;
    double p50Ms = 0, p99Ms = 0;
    uint64_t requests = 0;
    uint64_t failures = 0;  // replies other than 200, or connections that broke
    size_t replyBytes = 0;  // body size of the last good reply
};

// Drives a server from this process: `connections` threads, each with its own kept-alive
// connection, sending POSTs back to back for `seconds`. body(connection, n) makes the n-th body
// of a connection.
LoadFigures drive(int port, const std::string& path, int connections, double seconds,
                  const std::function<std::string(int, uint64_t)>& body);

}  // namespace serverbench
