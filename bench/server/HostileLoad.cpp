#include "HostileLoad.h"

#include "RawConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace serverbench {

namespace {

constexpr int kPerAddress = 200;  // under velnari-server's default cap of 256 an address
constexpr auto kTrickle = std::chrono::milliseconds(500);

int connectFrom(int port, int n) {
    const std::string from =
        "127.0.3" + std::to_string(n / kPerAddress / 250) + "." + std::to_string(1 + (n / kPerAddress) % 250);
    return servertest::loopbackSocket(port, from, false);
}

double statusField(int pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::atof(line.c_str() + name.size() + 1) / 1024.0;
        }
    }
    return 0;
}

}  // namespace

HostileLoad::HostileLoad(int port, int slowHeads, int idle) {
    for (int i = 0; i < slowHeads + idle; ++i) {
        const int fd = connectFrom(port, i);
        if (fd < 0) {
            continue;
        }
        sockets_.push_back(fd);
        if (i < slowHeads) {
            slow_.push_back(fd);
        }
    }
    trickler_ = std::thread([this] { trickle(); });
}

HostileLoad::~HostileLoad() {
    stop_ = true;
    trickler_.join();
    for (const int fd : sockets_) {
        ::close(fd);
    }
}

// A request head that grows by a byte now and then and never ends.
void HostileLoad::trickle() {
    const std::string head = "POST /php/getRanking.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    size_t step = 0;
    while (!stop_) {
        for (const int fd : slow_) {
            const char byte = step < head.size() ? head[step] : 'x';
            const ssize_t ignored = ::send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            (void)ignored;
        }
        ++step;
        std::this_thread::sleep_for(kTrickle);
    }
}

double residentMb(int pid) {
    return statusField(pid, "VmRSS");
}

double peakResidentMb(int pid) {
    return statusField(pid, "VmHWM");
}

}  // namespace serverbench
