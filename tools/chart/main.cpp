// velnari-chart: shows a BMS chart exactly as the game will play it, checks it, and draws it.
//
// inspect and check need neither a window nor a renderer, so this program does not load SDL and
// its libraries; render is done by velnari-chart-render beside it, which does.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ChartCommands.h"

namespace {

// The folder this program was started from, with its "/".
std::string ownFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "";
    }
    const std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/') + 1);
}

}  // namespace

int main(int argc, char** argv) {
    // One short run that frees almost nothing: the heap grows in large steps, is never handed
    // back while the program runs, and big blocks come from it rather than from mappings of
    // their own, so fewer pages are faulted in and out.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) {
        const std::string renderer = ownFolder() + "velnari-chart-render";
        ::execv(renderer.c_str(), argv);
        std::fprintf(stderr, "velnari-chart: cannot run %s: %s\n", renderer.c_str(), std::strerror(errno));
        return 1;
    }
    return runChartCommand(argc, argv, nullptr);
}
