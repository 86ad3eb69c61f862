#include "XServer.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ProgramEnd.h"

// Last: Xlib's macros would clash with what the headers above declare.
#include <X11/Xlib.h>

// On X, SDL keeps a D-Bus connection and its X input state, and the GL driver its own, for the
// life of the process; none of it is ours to free (the offscreen tests need none of these).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libSDL2-2.0.so\nleak:swrast_dri.so\nleak:libGLX_mesa.so\nleak:libX11."
           "so\n";
}

namespace testsupport {

Child::Child(std::vector<std::string> argv) {
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::vector<char*> args;
        for (std::string& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

Child::~Child() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool Child::running() const {
    return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

bool installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

namespace {

Display* startXvfb() {
    const std::string name = ":" + std::to_string(200 + ::getpid() % 700);
    static Child* const xvfb = new Child(std::vector<std::string>{
        "Xvfb", name, "-screen", "0",
        std::to_string(XServer::kScreenWidth) + "x" + std::to_string(XServer::kScreenHeight) + "x24",
        "-nolisten", "tcp", "-noreset"});
    (void)xvfb;
    Display* x = nullptr;
    for (int i = 0; i < 100 && !x; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        x = XOpenDisplay(name.c_str());
    }
    if (x) {
        driverThreadsLastTheProcess();
        ::setenv("DISPLAY", name.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    return x;
}

}  // namespace

Display* XServer::display() {
    static Display* const x = startXvfb();
    return x;
}

}  // namespace testsupport
