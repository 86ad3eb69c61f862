// velnari-server: the game server. Reads the command line, opens the database and the server key,
// serves until SIGINT or SIGTERM, then finishes the requests in flight and closes the database.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "http/GameServer.h"
#include "http/ServerOptions.h"
#include "rules/ChartShelf.h"
#include "rules/ReplayCheck.h"

namespace {

// mkdir -p with private folders: the data folder holds the key.
bool makeFolders(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Each connection is a descriptor: the soft limit (often 1024) would cap connections long before
// the server's own caps do.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// velnari-server backup FILE [--data DIR] [--database URL]
int backup(const std::vector<std::string>& args) {
    std::string error;
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
        std::fprintf(stderr, "velnari-server: backup needs the FILE to write\n");
        return 2;
    }
    const auto options = server::ServerOptions::parse({args.begin() + 2, args.end()}, error);
    if (!options) {
        std::fprintf(stderr, "velnari-server: %s\n%s", error.c_str(), server::ServerOptions::usage());
        return 2;
    }
    try {
        server::backupDatabase(options->database, options->dataDir, args[1]);
    } catch (const server::StorageError& e) {
        std::fprintf(stderr, "velnari-server: %s\n", e.what());
        return 1;
    }
    std::printf("backed up to %s\n", args[1].c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("velnari-server %s\n", VELNARI_VERSION);
        return 0;
    }
    if (!args.empty() && args[0] == "backup") {
        return backup(args);
    }
    std::string error;
    auto options = server::ServerOptions::parse(args, error);
    if (!options) {
        std::fprintf(stderr, "velnari-server: %s\n%s", error.c_str(), server::ServerOptions::usage());
        return 2;
    }
    if (options->help) {
        std::fputs(server::ServerOptions::usage(), stdout);
        return 0;
    }
    if (options->catalogue.empty()) {
        options->catalogue = VELNARI_DEFAULT_CATALOGUE;
    }
    if (options->charts.empty()) {
        options->charts = VELNARI_DEFAULT_CHARTS;
    }

    // The signals are taken by one thread of their own, so they never land in a request thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    const auto catalogue = server::Catalogue::load(options->catalogue, error);
    if (!catalogue) {
        std::fprintf(stderr, "velnari-server: %s\n", error.c_str());
        return 1;
    }
    if (!makeFolders(options->dataDir)) {
        std::fprintf(stderr, "velnari-server: cannot make the data folder %s: %s\n", options->dataDir.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const auto hasher = server::SecretHasher::open(options->dataDir, error);
    if (!hasher) {
        std::fprintf(stderr, "velnari-server: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> chartWarnings;
    const auto charts = server::ChartShelf::load(options->charts, *catalogue, chartWarnings, error);
    if (!charts) {
        std::fprintf(stderr, "velnari-server: %s (--charts names the folder of the catalogue's charts)\n",
                     error.c_str());
        return 1;
    }
    for (const std::string& warning : chartWarnings) {
        std::fprintf(stderr, "velnari-server: %s\n", warning.c_str());
    }
    server::ReplayCheck replays(*charts);
    std::unique_ptr<server::Storage> storage;
    try {
        storage = server::openStorage(options->database, options->dataDir,
                                      static_cast<size_t>(options->poolSize()));
    } catch (const server::StorageError& e) {
        std::fprintf(stderr, "velnari-server: %s\n", e.what());
        return 1;
    }

    server::GameServer http(*options, *storage, *catalogue, *hasher, &replays);
    if (!http.bind(error)) {
        std::fprintf(stderr, "velnari-server: %s\n", error.c_str());
        return 1;
    }
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::fprintf(stderr, "velnari-server: %s, finishing the requests in flight\n", strsignal(signal));
        http.stop();
    });
    std::printf("listening on %s\n", http.url().c_str());
    std::fflush(stdout);
    const bool served = http.serve();
    // serve() also returns when the listener fails; wake the signal thread so it can be joined.
    ::kill(::getpid(), SIGTERM);
    stopper.join();
    storage.reset();
    std::fprintf(stderr, "velnari-server: stopped\n");
    return served ? 0 : 1;
}
