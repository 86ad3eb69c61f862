#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace servertest {

// A folder under /tmp that is removed with everything in it when the object goes.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct HttpReply {
    int status = 0;  // 0 when no reply came
    std::string body;
};

// One HTTP/1.1 exchange over a fresh loopback connection, written by hand so a test can send
// exactly the bytes it means (no content type, broken bodies) from a chosen source address.
HttpReply httpExchange(int port, const std::string& method, const std::string& path, const std::string& body,
                       const std::vector<std::string>& headers = {}, const std::string& from = "127.0.0.1");

// The compact JSON object the game sends: string values, keys in byte order.
std::string gameBody(const std::map<std::string, std::string>& fields);

// The real velnari-server program, started on a free loopback port.
class ServerProcess {
  public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts it with these options after --listen 127.0.0.1:0 and waits for its "listening on"
    // line; false (with what it printed in log()) when it did not come up.
    bool start(const std::vector<std::string>& options, const std::string& stderrFile);
    // The same with another build of the server (a baseline in a benchmark).
    bool start(const std::string& program, const std::vector<std::string>& options,
               const std::string& stderrFile);
    // Starts it the same way without waiting for it to come up.
    bool launch(const std::vector<std::string>& options, const std::string& stderrFile);
    bool launch(const std::string& program, const std::vector<std::string>& options,
                const std::string& stderrFile);
    // Sends sig and waits for the exit; the exit status, or 128 + signal when killed, or
    // kDidNotStop when it was still running 30 s later (it is killed then).
    int stop(int sig);
    static constexpr int kDidNotStop = -2;
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    int port() const { return port_; }
    const std::string& url() const { return url_; }
    HttpReply post(const std::string& endpoint, const std::map<std::string, std::string>& fields,
                   const std::string& from = "127.0.0.1") const;
    HttpReply get(const std::string& path) const;

  private:
    void closeOutput();

    pid_t pid_ = -1;
    int output_ = -1;
    int port_ = 0;
    std::string url_;
};

// Runs velnari-server with these arguments to its end: its exit status and what it printed on
// both streams.
testsupport::ProgramRun runServerProgram(const std::vector<std::string>& args);

std::string serverProgram();
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

}  // namespace servertest
