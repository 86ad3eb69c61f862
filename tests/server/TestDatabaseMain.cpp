// The main of a test program that runs on the database its environment names: the throw-away
// PostgreSQL cluster, when one was started, is stopped after the last test.
#include <gtest/gtest.h>

#include "TestDatabase.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    servertest::TestDatabase::shutdown();
    return status;
}
