#include "rules/TempoTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rules/Terms.h"

TempoTable::TempoTable(std::vector<TempoRecord> changes, double songTempo)
    : changes_(std::move(changes)), songTempo_(songTempo) {
    const size_t n = changes_.size();
    seconds_.resize(n);
    if (n == 0) {
        return;
    }
    const auto secondsOf = [](int64_t counts, double bpm) {
        return static_cast<double>(counts) / (bpm / 60.0) / double{terms::kCountsPerBeat};
    };
    // Time 0 is count 0. A negative timing offset can move changes before it: the last of those
    // sets the pace at count 0, and the times run forward from there and back to the earlier ones.
    size_t anchor = 0;
    while (anchor + 1 < n && changes_[anchor + 1].count < 0) {
        ++anchor;
    }
    int64_t baseCount = 0;
    double baseTime = 0;
    double tempo = changes_[anchor].bpm;
    for (size_t i = anchor; i < n; ++i) {
        seconds_[i] = baseTime + secondsOf(changes_[i].count - baseCount, tempo);
        tempo = changes_[i].bpm;
        baseCount = changes_[i].count;
        baseTime = seconds_[i];
    }
    for (size_t i = anchor; i-- > 0;) {
        seconds_[i] = seconds_[i + 1] - secondsOf(changes_[i + 1].count - changes_[i].count, changes_[i].bpm);
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::isnan(seconds_[i]) ||
            (i > 0 && (seconds_[i] < seconds_[i - 1] || changes_[i].count < changes_[i - 1].count))) {
            searchable_ = false;
        }
    }
}

int64_t TempoTable::countAt(double seconds, double& tempoInForce) const {
    return countAfter(seconds, changesPassedBy(seconds), tempoInForce);
}

size_t TempoTable::changesPassedBy(double seconds) const {
    // The changes already passed: those reached at or before `seconds`.
    if (searchable_) {
        return static_cast<size_t>(std::upper_bound(seconds_.begin(), seconds_.end(), seconds) -
                                   seconds_.begin());
    }
    size_t passed = 0;
    while (passed < changes_.size() && !(seconds_[passed] > seconds)) {
        ++passed;
    }
    return passed;
}

size_t TempoTable::changesPassedBy(double seconds, size_t guess) const {
    // Times in order have one place for `seconds`: when the guess is it, no search is needed.
    const size_t n = seconds_.size();
    if (searchable_ && guess <= n && (guess == 0 || !(seconds_[guess - 1] > seconds)) &&
        (guess == n || seconds_[guess] > seconds)) {
        return guess;
    }
    return changesPassedBy(seconds);
}

int64_t TempoTable::countAfter(double seconds, size_t passed, double& tempoInForce) const {
    tempoInForce = songTempo_;
    if (!(seconds >= 0)) {
        return 0;
    }
    int64_t baseCount = 0;
    double baseTime = 0;
    double tempo = tempoInForce;
    if (!changes_.empty()) {
        tempo = changes_[0].bpm;
        if (passed > 0) {
            tempo = changes_[passed - 1].bpm;
            baseCount = changes_[passed - 1].count;
            baseTime = seconds_[passed - 1];
        }
        tempoInForce = tempo;
    }
    const double counts = (seconds - baseTime) * double{terms::kCountsPerBeat} * tempo / 60.0;
    if (!std::isfinite(counts)) {
        return baseCount;
    }
    return baseCount + static_cast<int64_t>(counts);
}

double TempoTable::timeFromCount(int64_t count) const {
    const size_t n = changes_.size();
    int64_t baseCount = 0;
    double baseTime = 0;
    double tempo = n > 0 ? static_cast<double>(changes_[0].bpm) : songTempo_;
    // The changes at or before `count`.
    size_t passed = 0;
    if (searchable_) {
        passed = static_cast<size_t>(
            std::upper_bound(changes_.begin(), changes_.end(), count,
                             [](int64_t c, const TempoRecord& change) { return c < change.count; }) -
            changes_.begin());
    } else {
        while (passed < n && changes_[passed].count <= count) {
            ++passed;
        }
    }
    if (passed > 0) {
        baseTime = seconds_[passed - 1];
        tempo = changes_[passed - 1].bpm;
        baseCount = changes_[passed - 1].count;
    } else if (n > 0 && changes_[0].count < 0) {
        baseTime = seconds_[0];
        baseCount = changes_[0].count;
    }
    if (!(tempo > 0)) {
        return std::numeric_limits<double>::infinity();
    }
    double t =
        baseTime + static_cast<double>(count - baseCount) * 60.0 / (double{terms::kCountsPerBeat} * tempo);
    if (!std::isfinite(t) || count <= 0) {
        return t;  // the clock never reads below 0
    }
    // The division rounds either way and the clock truncates, so the time computed may read back
    // a count short, or a little late. A few steps of one unit in the last place make it the
    // earliest time at which the clock reads the count.
    // The clock is read as countAt reads it, starting from the change the count lies after.
    const double infinity = std::numeric_limits<double>::infinity();
    double ignored = 0;
    const auto clockAt = [&](double seconds) {
        return countAfter(seconds, changesPassedBy(seconds, passed), ignored);
    };
    for (int i = 0; i < kRoundTripSteps && clockAt(t) < count; ++i) {
        t = std::nextafter(t, infinity);
    }
    for (int i = 0; i < kRoundTripSteps; ++i) {
        const double earlier = std::nextafter(t, 0.0);
        if (clockAt(earlier) < count) {
            break;
        }
        t = earlier;
    }
    return t;
}
