/*
 * Runs a command through popen, reads its output to the end before closing the pipe, and turns the
 * wait status into an exit status.
 */
#include "ProgramRun.h"

#include <sys/wait.h>

#include <cstdio>

namespace testsupport {

ProgramRun runProgram(const std::string& commandLine) {
    ProgramRun run;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (!pipe) {
        return run;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace testsupport
