#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Xlib's own name for a connection, without Xlib's macros (None, Bool, Status), which clash with
// what other headers declare.
typedef struct _XDisplay Display;

namespace testsupport {

// A child process started with a command line, stopped (and waited for) with the object. It goes
// with this process however that ends: no server is left behind by a crash.
class Child {
  public:
    explicit Child(std::vector<std::string> argv);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool running() const;

  private:
    pid_t pid_ = -1;
};

bool installed(const char* program);

// One X server (Xvfb) for the window tests of a program, started when first needed, on a display
// number of the process's own so that parallel tests do not meet; SDL is pointed at it. It ends
// with the process (its parent-death signal), after SDL and the GL driver, which keep their
// connection to it for the life of the process, have had their last word: an X server stopped
// under a live connection makes Xlib end the process. What SDL and the GL driver keep on X for the
// life of the process is not reported as leaked by a program that links this.
class XServer {
  public:
    static constexpr int kScreenWidth = 800;
    static constexpr int kScreenHeight = 600;
    // The server's connection; nullptr when it could not be started.
    static Display* display();
};

}  // namespace testsupport
