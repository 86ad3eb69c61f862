// Every test program ends the threads that its tests started: after the last test and the steps
// that end what the fixtures keep for the whole run, the main thread is the only one left. A
// thread still running then would be stopped mid-step by LeakSanitizer's check at exit, and in the
// game it would outlive the objects it works on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramEnd.h"

namespace {

// A thread that has been joined leaves the process's task list a moment later.
constexpr auto kSettleTime = std::chrono::seconds(2);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// The names of the process's threads other than the main one.
std::vector<std::string> otherThreads() {
    std::vector<std::string> names;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        if (task.path().filename() == self) {
            continue;
        }
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.push_back(name.empty() ? task.path().filename().string() : name);
    }
    return names;
}

class ThreadsAtEnd : public ::testing::Environment {
  public:
    void TearDown() override {
        testsupport::runProgramEndSteps();
        if (!testsupport::threadsAreCountedAtTheEnd()) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kSettleTime;
        std::vector<std::string> left = otherThreads();
        while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kPollInterval);
            left = otherThreads();
        }
        std::string list;
        for (const auto& name : left) {
            list += (list.empty() ? "" : ", ") + name;
        }
        EXPECT_TRUE(left.empty()) << left.size() << " thread(s) still running at the end: " << list;
    }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ThreadsAtEnd);

}  // namespace
