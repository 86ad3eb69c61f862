#include "play/TouchMoments.h"

#include <algorithm>

bool TouchMoments::waits(engine::InputTime time) const {
    return !waiting_.empty() || (time.has_value() && last_.has_value());
}

void TouchMoments::add(const Touch& touch) {
    waiting_.push_back(touch);
}

std::vector<TouchMoments::Placed> TouchMoments::frameRead(int64_t songMs, engine::InputTime readAt) {
    std::vector<Placed> placed;
    placed.reserve(waiting_.size());
    // A touch waits only while there is a reading before this one.
    const int64_t before = last_ ? last_->songMs : songMs;
    const int64_t latest = std::max(before, songMs);
    int64_t earliest = before;
    for (const Touch& touch : waiting_) {
        int64_t at = earliest;
        if (touch.time && last_) {
            // Both moments on the input clock; the difference taken signed, as a touch may be dated
            // before the reading it goes by.
            const auto sinceReading = static_cast<int64_t>(*touch.time - last_->at);
            at = std::clamp(before + sinceReading, earliest, latest);
        }
        placed.push_back({touch, at, at != before});
        earliest = at;
    }
    waiting_.clear();
    if (readAt) {
        last_ = Reading{songMs, *readAt};
    } else {
        last_.reset();
    }
    return placed;
}
