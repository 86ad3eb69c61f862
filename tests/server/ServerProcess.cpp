/*
 * Runs a real server program as a child process for tests and talks to it over loopback sockets.
 * launch forks and executes the program, start also reads the child's stdout pipe until the line
 * with its address arrives, and post and get send requests to the port taken from that line. They
 * share the pid, the pipe's read end and the port; stop reaps the child and resets the pid, and
 * the destructor does the same with SIGKILL when a child is left.
 */
#include "ServerProcess.h"

#include "RawConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace servertest {

namespace {
constexpr int kStopWaitMs = 30000;
}  // namespace

TempFolder::TempFolder() {
    // mkdtemp writes the unique letters over the XXXXXX, so this must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/velnari-server-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    path_ = made ? made : "";
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        // The error_code overload reports a failed removal in its argument instead of throwing out
        // of a destructor.
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string serverProgram() {
    return VELNARI_SERVER_PROGRAM;
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string gameBody(const std::map<std::string, std::string>& fields) {
    std::string out = "{";
    for (const auto& [key, value] : fields) {
        // The opening brace is already in out, so a length above 1 means that a field came before
        // and a comma is due.
        if (out.size() > 1) {
            out += ',';
        }
        out += '"' + key + "\":\"";
        for (const char c : value) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

HttpReply httpExchange(int port, const std::string& method, const std::string& path, const std::string& body,
                       const std::vector<std::string>& headers, const std::string& from) {
    HttpReply reply;
    const int fd = loopbackSocket(port, from);
    if (fd < 0) {
        return reply;
    }
    // The limit holds for each blocking call, so a server that falls silent cannot hang the test.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // Connection: close makes the end of the stream the end of the reply, which the read loop
    // below relies on.
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& header : headers) {
        request += header + "\r\n";
    }
    if (method == "POST") {
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    // The server may answer and close before it has read a refused body; a failed write is
    // then not an error, the reply is what counts.
    size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<size_t>(n);
    }
    std::string received;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const auto headerEnd = received.find("\r\n\r\n");
    if (received.rfind("HTTP/1.1 ", 0) != 0 || headerEnd == std::string::npos) {
        return reply;
    }
    // A reply cut short (the server killed while it was sending) is no reply at all.
    // Field names in any case: a balancer may send them in lower case.
    std::string head = received.substr(0, headerEnd);
    for (char& c : head) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto length = head.find("\r\ncontent-length: ");
    // 18 is the length of the searched text, its CR LF and space included, so the number is read
    // from right behind it. With headerEnd at 100 and a stated length of 5, only 100 + 4 + 5 = 109
    // received bytes pass.
    if (length == std::string::npos ||
        received.size() - headerEnd - 4 != std::strtoul(head.c_str() + length + 18, nullptr, 10)) {
        return reply;
    }
    reply.status = std::atoi(received.c_str() + 9);
    reply.body = received.substr(headerEnd + 4);
    return reply;
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        stop(SIGKILL);
    }
}

bool ServerProcess::launch(const std::vector<std::string>& options, const std::string& stderrFile) {
    return launch(serverProgram(), options, stderrFile);
}

bool ServerProcess::launch(const std::string& program, const std::vector<std::string>& options,
                           const std::string& stderrFile) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    std::vector<std::string> args = {program, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), options.begin(), options.end());
    // The pointers lead into the strings of args, which must not change from here on. Building
    // them before the fork leaves the child with little more than system calls to make, as a fork
    // of a threaded process requires.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // A failed fork leaves -1 and launch returns false. A program that cannot be executed still
    // counts as launched and ends with status 127.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        // Appending lets a restart with the same file keep the log of the run before.
        const int err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) {
            ::dup2(err, STDERR_FILENO);
        }
        // Nothing else the test holds goes with it: a server left behind by a killed test must
        // not keep a lock or a pipe of its caller open.
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    output_ = out[0];
    return pid_ > 0;
}

bool ServerProcess::start(const std::vector<std::string>& options, const std::string& stderrFile) {
    return start(serverProgram(), options, stderrFile);
}

bool ServerProcess::start(const std::string& program, const std::vector<std::string>& options,
                          const std::string& stderrFile) {
    if (!launch(program, options, stderrFile)) {
        return false;
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{output_, POLLIN, 0};
        // Waiting at most 100 ms at a time keeps the 20 s deadline in force while the server
        // prints nothing.
        if (::poll(&p, 1, 100) > 0) {
            char buffer[256];
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    closeOutput();
    const std::string prefix = text.rfind("listening on https://", 0) == 0 ? "listening on https://127.0.0.1:"
                                                                           : "listening on http://127.0.0.1:";
    if (text.rfind(prefix, 0) != 0) {
        stop(SIGKILL);
        return false;
    }
    // For a line ending in :40123, atoi stops at the newline and port_ becomes 40123; url_ is the
    // same line from its scheme up to the newline.
    port_ = std::atoi(text.c_str() + prefix.size());
    url_ = text.substr(std::string("listening on ").size(),
                       text.find('\n') - std::string("listening on ").size());
    return port_ > 0;
}

void ServerProcess::closeOutput() {
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
}

int ServerProcess::stop(int sig) {
    closeOutput();
    // There is no child, or it was already reaped. kill must not get this pid, since -1 addresses
    // every process the caller may signal.
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, sig);
    int status = 0;
    // A server that ignores the signal fails the test rather than hanging it.
    for (int waited = 0; ::waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
        // waited counts sleeps of 1 ms, so 30000 of them take at least 30 s.
        if (waited == kStopWaitMs) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return kDidNotStop;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Once reaped, the number may be given to another process, so it must not be signalled again.
    pid_ = -1;
    // An exit with status 2 gives 2; a death by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

HttpReply ServerProcess::post(const std::string& endpoint, const std::map<std::string, std::string>& fields,
                              const std::string& from) const {
    return httpExchange(port_, "POST", "/php/" + endpoint, gameBody(fields), {}, from);
}

HttpReply ServerProcess::get(const std::string& path) const {
    return httpExchange(port_, "GET", path, "");
}

testsupport::ProgramRun runServerProgram(const std::vector<std::string>& args) {
    std::string command = serverProgram();
    for (const auto& a : args) {
        command += " '" + a + "'";
    }
    return testsupport::runProgram(command + " 2>&1");
}

}  // namespace servertest
