#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Replays re-simulated by the replay tool (velnari-replay), each in a process of its own: a
// replay is outside input run through the whole play, so it runs where a fault in it cannot
// touch the server, with its time and memory bounded, and is killed when it goes past them.
class Resimulation {
  public:
    // The most a re-simulation may take, in CPU time and in wall time (a long Hard play takes a
    // few milliseconds).
    static constexpr int kCpuSeconds = 5;
    static constexpr int kWallMilliseconds = 10000;
    static constexpr size_t kMemoryBytes = size_t{768} << 20;
    // What the tool may print: one RESULT line, or a reason.
    static constexpr size_t kMaxOutputBytes = 16 * 1024;

    struct Outcome {
        // The RESULT line's record (compact JSON), when the tool could play the replay through.
        std::optional<std::string> record;
        // Why there is none: the tool's own reason for the replay, or what went wrong running it.
        std::string problem;
        // The tool refused the replay itself (unreadable, another chart), as opposed to failing.
        bool refused = false;
    };

    // tool: the velnari-replay program; workFolder: a private folder for the replays handed to it.
    Resimulation(std::string tool, std::string workFolder);

    Outcome run(std::string_view replayBytes, const std::string& chartPath);
    const std::string& tool() const { return tool_; }

  private:
    std::string writeReplay(std::string_view replayBytes, std::string& problem);

    std::string tool_;
    std::string workFolder_;
    std::atomic<uint64_t> serial_{0};
};

}  // namespace server
