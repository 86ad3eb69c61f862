/*
 * Runs queued steps once, in the order they were added, and holds a flag that starts true and can
 * only be cleared.
 */
#include "ProgramEnd.h"

#include <vector>

namespace testsupport {

namespace {

std::vector<std::function<void()>>& steps() {
    static std::vector<std::function<void()>> added;
    return added;
}

bool counted = true;

}  // namespace

void atProgramEnd(std::function<void()> step) {
    steps().push_back(std::move(step));
}

void runProgramEndSteps() {
    std::vector<std::function<void()>> due;
    // Swapped out first, so a step can add another without invalidating this loop.
    due.swap(steps());
    for (const auto& step : due) {
        step();
    }
}

void driverThreadsLastTheProcess() {
    counted = false;
}

bool threadsAreCountedAtTheEnd() {
    return counted;
}

}  // namespace testsupport
