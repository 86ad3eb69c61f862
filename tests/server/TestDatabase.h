#pragma once

#include <string>

namespace servertest {

// The database a server test runs on, chosen by the test program's environment:
// VELNARI_TEST_DATABASE=postgresql starts a throw-away PostgreSQL cluster for the whole program
// and gives each test a database of its own; anything else means SQLite under the data folder.
class TestDatabase {
  public:
    static bool postgres();
    // The --database value for a new, empty database.
    static std::string fresh();
    // Stops the cluster, if one was started (at the end of the program).
    static void shutdown();
};

}  // namespace servertest
