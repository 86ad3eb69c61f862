#include "rules/SongClock.h"

int64_t SongClock::advance(int64_t reportedMs, bool finished, float dt) {
    finished_ = finished_ || finished;
    if (!finished_ && reportedMs >= 0) {
        if (reportedMs > positionMs_) {
            positionMs_ = reportedMs;
        }
        freeMs_ = static_cast<double>(positionMs_);
        return positionMs_;
    }
    // Kept in double so that frames of 16.67 ms do not lose their fractions.
    if (dt > 0) {
        freeMs_ += static_cast<double>(dt) * 1000.0;
    }
    positionMs_ = static_cast<int64_t>(freeMs_);
    return positionMs_;
}
