#pragma once

#include <memory>
#include <string>

#include "ServerProcess.h"

namespace servertest {

// A throw-away PostgreSQL cluster from Debian's postgresql package: initdb into a temporary
// folder, the postmaster listening only on a Unix socket in that folder, stopped and removed at
// the end. PostgreSQL refuses to run as root, so as root it runs as the user nobody.
class PostgresCluster {
  public:
    PostgresCluster();
    ~PostgresCluster();

    // False, with the reason on stderr, when the cluster cannot be made (postgresql missing).
    // A durable cluster syncs its writes as a production one does (for benchmarks); the tests'
    // cluster does not, to be quick.
    bool start(bool durable = false);
    void stop();
    // Creates an empty database and returns its postgresql:// URL; empty on failure.
    std::string createDatabase(const std::string& name);
    const std::string& socketFolder() const { return folder_.path(); }

  private:
    bool run(const std::string& command);

    TempFolder folder_;
    std::string bin_;
    bool running_ = false;
};

}  // namespace servertest
