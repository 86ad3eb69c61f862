/*
 * Passes a problem message to an installed reporter once per key, until a new reporter is set and
 * the keys are forgotten.
 */
#include "engine/ProblemReport.h"

#include <mutex>
#include <set>

namespace engine {

namespace {

struct Reports {
    std::mutex lock;
    std::function<void(const std::string&)> reporter;
    std::set<std::string> said;
};

Reports& reports() {
    static Reports r;
    return r;
}

}  // namespace

void setProblemReporter(std::function<void(const std::string& message)> reporter) {
    Reports& r = reports();
    std::lock_guard guard(r.lock);
    r.reporter = std::move(reporter);
    r.said.clear();
}

void reportOnce(const std::string& key, const std::string& message) {
    Reports& r = reports();
    std::function<void(const std::string&)> reporter;
    {
        std::lock_guard guard(r.lock);
        if (!r.reporter || !r.said.insert(key).second) {
            return;
        }
        // The copy lets the reporter run without the lock, so it may itself call either function
        // without deadlock.
        reporter = r.reporter;
    }
    reporter(message);
}

}  // namespace engine
