#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// Counts for GET /metrics in the Prometheus text format: requests by endpoint and status, their
// latencies as a histogram, and gauges read when asked. Endpoints and statuses come from fixed
// lists, so no client can make the set of series grow.
class Metrics {
  public:
    struct Gauges {
        size_t connections = 0;
        size_t poolSize = 0;
        size_t poolBusy = 0;
        size_t poolQueued = 0;
    };

    // endpoint is a php/ file name, or the page, health or metrics path; others count as "other".
    void record(std::string_view endpoint, int status, double seconds);
    std::string text(const Gauges& gauges) const;

    static constexpr std::array<std::string_view, 15> kEndpoints = {
        "setEntry.php",   "getEntry.php",  "login.php",    "nameChange.php", "ranking.php",
        "getRanking.php", "getArtist.php", "getMusic.php", "getPack.php",    "getVersion.php",
        "page",           "health",        "metrics",      "replay",         "other"};
    static constexpr std::array<int, 14> kStatuses = {100, 200, 400, 403, 404, 405, 409,
                                                      413, 422, 429, 431, 500, 503, 0};
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

  private:
    static size_t endpointIndex(std::string_view endpoint);
    static size_t statusIndex(int status);

    std::array<std::array<std::atomic<uint64_t>, kStatuses.size()>, kEndpoints.size()> requests_{};
    std::array<std::array<std::atomic<uint64_t>, kBuckets.size() + 1>, kEndpoints.size()> latency_{};
    std::array<std::atomic<uint64_t>, kEndpoints.size()> microseconds_{};
};

}  // namespace server
