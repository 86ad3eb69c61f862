#pragma once

#include <optional>
#include <string>
#include <vector>

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string dataDir;  // default: $XDG_DATA_HOME/velnari-server
    std::string database = "sqlite:";
    std::string catalogue;  // default: the packaged catalogue
    std::string tlsCert, tlsKey;
    int threads = 64;
    // Registration and login attempts per client address: a burst, then so many a minute. The
    // default is generous for a household behind one address.
    int attemptBurst = 30;
    int attemptsPerMinute = 60;
    // Peers whose X-Forwarded-For names the client (a load balancer of ours); empty: none.
    std::vector<std::string> trustedProxies;
    bool help = false;

    // Nothing, with a message naming the bad option in error, for a command line we cannot run.
    static std::optional<ServerOptions> parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();
};

}  // namespace server
