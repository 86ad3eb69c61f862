/*
 * Counts answered requests in fixed arrays of atomics and prints them as Prometheus text. record()
 * turns an endpoint and a status into array indexes, then adds to a request counter, a latency
 * bucket and a time sum; text() reads those same arrays. No lock joins the two, so a page made
 * during traffic may show a request in one series and not yet in another.
 */
#include "http/Metrics.h"

#include <algorithm>
#include <cstdio>

namespace server {

// The loop stops before the last entry, so a name that matches nothing falls through to it and
// counts as "other".
size_t Metrics::endpointIndex(std::string_view endpoint) {
    for (size_t i = 0; i + 1 < kEndpoints.size(); ++i) {
        if (kEndpoints[i] == endpoint) {
            return i;
        }
    }
    return kEndpoints.size() - 1;
}

// The last status stands for every status not in the list.
size_t Metrics::statusIndex(int status) {
    for (size_t i = 0; i + 1 < kStatuses.size(); ++i) {
        if (kStatuses[i] == status) {
            return i;
        }
    }
    return kStatuses.size() - 1;
}

void Metrics::record(std::string_view endpoint, int status, double seconds) {
    const size_t e = endpointIndex(endpoint);
    requests_[e][statusIndex(status)].fetch_add(1, std::memory_order_relaxed);
    size_t bucket = 0;
    // Finds the first bound that is not below the time: 0.003 s passes 0.0005, 0.001 and 0.0025
    // and lands in slot 3, whose bound is 0.005. A time equal to a bound stays in its slot, as le
    // requires; 3 s passes every bound and lands in the extra last slot.
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) {
        ++bucket;
    }
    latency_[e][bucket].fetch_add(1, std::memory_order_relaxed);
    microseconds_[e].fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

std::string Metrics::text(const Gauges& gauges) const {
    std::string out;
    char line[256];
    // snprintf returns the length it wanted, which can exceed the buffer, so the min keeps append
    // within the 255 characters a line can hold.
    const auto add = [&](const char* format, auto... values) {
        const int n = std::snprintf(line, sizeof line, format, values...);
        if (n > 0) {
            out.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
        }
    };
    out += "# HELP velnari_requests_total Requests answered, by endpoint and status.\n";
    out += "# TYPE velnari_requests_total counter\n";
    for (size_t e = 0; e < kEndpoints.size(); ++e) {
        const std::string name(kEndpoints[e]);
        for (size_t s = 0; s < kStatuses.size(); ++s) {
            const uint64_t n = requests_[e][s].load(std::memory_order_relaxed);
            if (n > 0) {
                const std::string status = kStatuses[s] ? std::to_string(kStatuses[s]) : "other";
                add("velnari_requests_total{endpoint=\"%s\",status=\"%s\"} %llu\n", name.c_str(),
                    status.c_str(), static_cast<unsigned long long>(n));
            }
        }
    }
    out += "# HELP velnari_request_seconds Time from a request's first byte to the end of its reply.\n";
    out += "# TYPE velnari_request_seconds histogram\n";
    for (size_t e = 0; e < kEndpoints.size(); ++e) {
        const std::string name(kEndpoints[e]);
        // The slots hold separate counts but the format wants running totals: 2, 1, 0 prints as 2,
        // 3, 3.
        uint64_t cumulative = 0;
        for (size_t b = 0; b <= kBuckets.size(); ++b) {
            cumulative += latency_[e][b].load(std::memory_order_relaxed);
            if (b < kBuckets.size()) {
                add("velnari_request_seconds_bucket{endpoint=\"%s\",le=\"%g\"} %llu\n", name.c_str(),
                    kBuckets[b], static_cast<unsigned long long>(cumulative));
            } else {
                add("velnari_request_seconds_bucket{endpoint=\"%s\",le=\"+Inf\"} %llu\n", name.c_str(),
                    static_cast<unsigned long long>(cumulative));
            }
        }
        add("velnari_request_seconds_sum{endpoint=\"%s\"} %.6f\n", name.c_str(),
            static_cast<double>(microseconds_[e].load(std::memory_order_relaxed)) / 1e6);
        // Reuses the loop's total instead of loading again, so the count equals the +Inf bucket
        // even while record() runs.
        add("velnari_request_seconds_count{endpoint=\"%s\"} %llu\n", name.c_str(),
            static_cast<unsigned long long>(cumulative));
    }
    const struct {
        const char* name;
        const char* help;
        size_t value;
    } gaugeLines[] = {
        {"velnari_connections_open", "Client connections open now.", gauges.connections},
        {"velnari_database_pool_size", "Threads doing database work.", gauges.poolSize},
        {"velnari_database_pool_in_use", "Database threads busy now.", gauges.poolBusy},
        {"velnari_database_pool_queued", "Requests waiting for a database thread.", gauges.poolQueued},
    };
    for (const auto& g : gaugeLines) {
        add("# HELP %s %s\n# TYPE %s gauge\n%s %zu\n", g.name, g.help, g.name, g.name, g.value);
    }
    return out;
}

}  // namespace server
