#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

// A token bucket per client address for registration and login: a household behind one address
// gets its burst, a script guessing passes or filling the player table does not. Kept in memory
// per process; behind a load balancer each process limits on its own.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double burst, double perMinute) : burst_(burst), perSecond_(perMinute / 60.0) {}

    // Takes one token from address's bucket; false when it is empty.
    bool allow(const std::string& address, Clock::time_point now = Clock::now());

  private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };

    void forgetFullBuckets(Clock::time_point now);

    const double burst_;
    const double perSecond_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Clock::time_point lastSweep_{};
};

}  // namespace server
