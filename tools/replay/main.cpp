// velnari-replay: a replay re-simulated by the play core alone, as the game server does it.
#include <cstdio>
#include <string>
#include <vector>

#include "ReplayTool.h"

int main(int argc, char** argv) {
    const ReplayTool::Outcome outcome = ReplayTool::run(std::vector<std::string>(argv + 1, argv + argc));
    std::fputs(outcome.out.c_str(), stdout);
    std::fputs(outcome.err.c_str(), stderr);
    return outcome.status;
}
