#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "replay/ReplaySimulation.h"

// velnari-replay: re-simulates a replay with the play core alone and prints its result.
//   velnari-replay REPLAY CHART                          the RESULT line, exit 0
//   velnari-replay verify REPLAY CHART --expect 'RESULT …'  exit 0 equal, 1 different
// A replay or chart that cannot be read, or a replay of another chart, is exit 2 with the reason.
class ReplayTool {
  public:
    static constexpr int kEqual = 0;
    static constexpr int kDifferent = 1;
    static constexpr int kUnreadable = 2;

    struct Outcome {
        int status = kUnreadable;
        std::string out;  // for stdout
        std::string err;  // for stderr
    };

    ReplayTool() = delete;
    static Outcome run(const std::vector<std::string>& args);
    // A replay file's bytes re-simulated on a chart file's bytes, loaded as the play loaded it;
    // a replay of another chart is refused.
    static ReplaySimulation::Outcome simulate(std::string_view replayFile, std::string_view chartBytes);
    // The figures of a RESULT line: the line without the key that names the file a play was kept
    // in, which is the player's and no figure of the play.
    static std::string figuresOf(const std::string& line);
};
