#pragma once

#include <string>

namespace testsupport {

struct ProgramRun {
    int status = -1;     // the exit status; -1 when the program did not exit normally
    std::string output;  // what it wrote to standard output
};

// Runs a shell command line and collects its standard output. The command line redirects
// standard error itself where a test wants it ("2>&1", "2>/dev/null").
ProgramRun runProgram(const std::string& commandLine);

}  // namespace testsupport
