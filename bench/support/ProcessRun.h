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

// Starts `argv` with `environment` added ("NAME=value" each, in place of the same names), its
// output thrown away or, where `errorFile` names one, its standard error written there; the
// child's process id, or -1 when it could not be started. Everything is made ready before the
// fork, so the child allocates nothing and it is safe to start from several threads.
inline pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                          const std::string& errorFile = "") {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& added : environment) {
            replaced = replaced || added.compare(0, name.size(), name) == 0;
        }
        if (!replaced) {
            variables.push_back(*e);
        }
    }
    for (const std::string& e : environment) {
        variables.push_back(const_cast<char*>(e.c_str()));
    }
    variables.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int errors =
        errorFile.empty() ? null : ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(null, 1);
        ::dup2(errors < 0 ? null : errors, 2);
        ::execve(args[0], args.data(), variables.data());
        ::_exit(127);
    }
    if (errors != null && errors >= 0) {
        ::close(errors);
    }
    ::close(null);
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
