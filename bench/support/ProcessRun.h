#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

// One run of a whole program: its wall time and its peak resident memory.
struct ProcessRun {
    int status = -1;
    double seconds = 0;
    double peakMegabytes = 0;
};

// Starts `argv` with `environment` added ("NAME=value" each), its output thrown away; the
// child's process id, or -1 when it could not be started.
inline pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        for (const std::string& e : environment) {
            ::putenv(const_cast<char*>(e.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Another build of a program, named by VELNARI_BASELINE_PROGRAM (one from before a change), to be
// measured beside this build's in the same run; null when none is named.
inline const char* baselineProgram() {
    const char* path = std::getenv("VELNARI_BASELINE_PROGRAM");
    return path && *path ? path : nullptr;
}

// Runs `argv` with `environment` added, its output thrown away.
inline ProcessRun runProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& environment) {
    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = startProcess(argv, environment);
    int status = 0;
    struct rusage usage {};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

}  // namespace benchsupport
