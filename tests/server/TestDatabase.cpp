/*
 * Gives server tests their database names, with at most one PostgreSQL cluster per process:
 * created on first need, shared by later calls and released by shutdown().
 */
#include "TestDatabase.h"

#include <cstdlib>
#include <cstring>

#include "PostgresCluster.h"

namespace servertest {

namespace {

PostgresCluster* cluster = nullptr;
int databases = 0;

}  // namespace

bool TestDatabase::postgres() {
    const char* choice = std::getenv("VELNARI_TEST_DATABASE");
    return choice && std::strcmp(choice, "postgresql") == 0;
}

std::string TestDatabase::fresh() {
    if (!postgres()) {
        return "sqlite:";
    }
    if (!cluster) {
        cluster = new PostgresCluster();
        if (!cluster->start()) {
            return "";
        }
    }
    // The counter rises before use, so names run t1, t2 and so on.
    return cluster->createDatabase("t" + std::to_string(++databases));
}

void TestDatabase::shutdown() {
    if (cluster) {
        cluster->stop();
        delete cluster;
        cluster = nullptr;
    }
}

}  // namespace servertest
