#include "api/RateLimiter.h"

#include <algorithm>

namespace server {

bool RateLimiter::allow(const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    forgetFullBuckets(now);
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        const double seconds = std::chrono::duration<double>(now - bucket.last).count();
        bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, seconds) * perSecond_);
        bucket.last = now;
    }
    if (bucket.tokens < 1.0) {
        return false;
    }
    bucket.tokens -= 1.0;
    return true;
}

// A bucket that has refilled is the same as no bucket, so dropping those keeps the table as
// small as the set of addresses seen in the last minute or so.
void RateLimiter::forgetFullBuckets(Clock::time_point now) {
    if (now - lastSweep_ < std::chrono::seconds(60)) {
        return;
    }
    lastSweep_ = now;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        const double seconds = std::chrono::duration<double>(now - it->second.last).count();
        if (it->second.tokens + seconds * perSecond_ >= burst_) {
            it = buckets_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace server
