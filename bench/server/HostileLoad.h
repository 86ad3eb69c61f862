#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace serverbench {

// Connections that hold what a server has and ask for nothing: some send a request head a byte
// at a time and never finish it, the rest never send a byte. They come from many loopback
// addresses, as from many clients. Connecting does not wait for the server to accept, so a
// server that cannot keep up does not stall the benchmark.
class HostileLoad {
  public:
    HostileLoad(int port, int slowHeads, int idle);
    ~HostileLoad();
    HostileLoad(const HostileLoad&) = delete;
    HostileLoad& operator=(const HostileLoad&) = delete;

    size_t opened() const { return sockets_.size(); }

  private:
    void trickle();

    std::vector<int> sockets_;
    std::vector<int> slow_;
    std::atomic<bool> stop_{false};
    std::thread trickler_;
};

// Resident and peak memory of a process, in MB, from /proc.
double residentMb(int pid);
double peakResidentMb(int pid);

}  // namespace serverbench
