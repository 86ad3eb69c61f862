/*
 * Runs an outside tool on one replay and turns its output and exit status into an Outcome. run
 * writes the replay to a file, forks, and lets the child become the tool with its output going
 * into a pipe. The parent reads that pipe until it closes or the deadline passes, kills a late
 * child, waits for it and deletes the file. Calls share only the serial number that keeps their
 * file names apart, and it is atomic.
 */
#include "rules/Resimulation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace server {

namespace {

constexpr int kToolRefused = 2;  // velnari-replay: the replay or chart cannot be read
constexpr std::string_view kResultPrefix = "RESULT ";

// The address sanitizer reserves terabytes of address space for itself: a memory limit would
// stop a tool built with it before it starts. Its builds are tests, never a deployed server.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitMemory = false;
#else
constexpr bool kLimitMemory = true;
#endif
#else
constexpr bool kLimitMemory = true;
#endif

// Between fork and exec in a threaded process only async-signal-safe calls are allowed.
[[noreturn]] void execTool(const char* tool, const char* replay, const char* chart, int output) {
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
    }
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    // Limits carry over through execv. At 5 seconds of CPU time the kernel sends SIGXCPU, and at
    // the hard limit of 6 it sends SIGKILL, so a tool that ignored the first signal still ends.
    rlimit cpu{Resimulation::kCpuSeconds, Resimulation::kCpuSeconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (kLimitMemory) {
        // RLIMIT_AS counts address space, not memory in use: 768 << 20 is 805,306,368 bytes.
        rlimit memory{Resimulation::kMemoryBytes, Resimulation::kMemoryBytes};
        ::setrlimit(RLIMIT_AS, &memory);
    }
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    char* const argv[] = {const_cast<char*>(tool), const_cast<char*>(replay), const_cast<char*>(chart),
                          nullptr};
    ::execv(tool, argv);
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the server, and 127 differs from kToolRefused, so run reports a failure and not a refusal.
    _exit(127);
}

// Reads what the child prints until it closes its end or the deadline passes; false on the
// deadline.
bool readUntilClosed(int fd, std::string& out, std::chrono::steady_clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        // Worked out afresh on each pass, so output that trickles in cannot push the deadline
        // back. The cast drops fractions: with 0.7 ms left the count is 0 and the time is up.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return ready == 0 ? false : true;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return true;
        }
        // Output past the limit is read and dropped, because a tool printing into a full pipe
        // nobody reads would block until the deadline. With 16,000 bytes held and 4,096 read, 384
        // are appended.
        if (out.size() < Resimulation::kMaxOutputBytes) {
            out.append(buffer, std::min(static_cast<size_t>(n), Resimulation::kMaxOutputBytes - out.size()));
        }
    }
}

std::string firstLine(const std::string& text) {
    const std::string line = text.substr(0, text.find('\n'));
    return line.size() > 200 ? line.substr(0, 200) : line;
}

}  // namespace

Resimulation::Resimulation(std::string tool, std::string workFolder)
    : tool_(std::move(tool)), workFolder_(std::move(workFolder)) {}

std::string Resimulation::writeReplay(std::string_view replayBytes, std::string& problem) {
    const std::string path = workFolder_ + "/replay-" + std::to_string(::getpid()) + "-" +
                             std::to_string(serial_.fetch_add(1)) + ".vrp";
    // O_EXCL fails on a name that already exists instead of writing over it, and mode 0600 keeps
    // other users out.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = "cannot write a replay to " + workFolder_ + ": " + std::strerror(errno);
        return {};
    }
    size_t written = 0;
    // write may take fewer bytes than it was given, so each pass goes on from where the last one
    // stopped.
    while (written < replayBytes.size()) {
        const ssize_t n = ::write(fd, replayBytes.data() + written, replayBytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            problem = "cannot write a replay to " + workFolder_ + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return {};
        }
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    return path;
}

Resimulation::Outcome Resimulation::run(std::string_view replayBytes, const std::string& chartPath) {
    Outcome outcome;
    const std::string replayPath = writeReplay(replayBytes, outcome.problem);
    if (replayPath.empty()) {
        return outcome;
    }
    int pipeFds[2];
    // O_CLOEXEC keeps programs started by other threads from inheriting the write end and holding
    // the pipe open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        outcome.problem = std::string("cannot start the replay tool: ") + std::strerror(errno);
        ::unlink(replayPath.c_str());
        return outcome;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // The child does not return from this call. The parent then closes its own copy of the
        // write end, without which readUntilClosed would not see the output end.
        execTool(tool_.c_str(), replayPath.c_str(), chartPath.c_str(), pipeFds[1]);
    }
    ::close(pipeFds[1]);
    if (child < 0) {
        outcome.problem = std::string("cannot start the replay tool: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        ::unlink(replayPath.c_str());
        return outcome;
    }
    std::string printed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWallMilliseconds);
    const bool closed = readUntilClosed(pipeFds[0], printed, deadline);
    ::close(pipeFds[0]);
    if (!closed) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    // Waiting reaps the child whether or not it was killed, and the replay file is deleted only
    // after that, when the tool no longer needs it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::unlink(replayPath.c_str());

    // Tested first, since a child killed at the deadline also counts as signalled and would get
    // the wrong reason.
    if (!closed) {
        outcome.problem = "the re-simulation took longer than " + std::to_string(kWallMilliseconds) + " ms";
    } else if (WIFSIGNALED(status)) {
        outcome.problem = std::string("the re-simulation was stopped by ") + strsignal(WTERMSIG(status));
    } else if (WEXITSTATUS(status) == 0 && printed.rfind(kResultPrefix, 0) == 0) {
        // The prefix is 7 bytes, so a newline at index 20 gives a record of 13 bytes; without a
        // newline the rest of the text is taken.
        outcome.record = printed.substr(kResultPrefix.size(), printed.find('\n') - kResultPrefix.size());
    } else if (WEXITSTATUS(status) == kToolRefused) {
        outcome.refused = true;
        outcome.problem = firstLine(printed);
    } else {
        outcome.problem = "the replay tool failed (exit " + std::to_string(WEXITSTATUS(status)) +
                          "): " + firstLine(printed);
    }
    return outcome;
}

}  // namespace server
