#pragma once

#include <cstdlib>
#include <string>

namespace contenttest {

// The source folder (assets/, content/) and the build folder (tools), from the environment when
// it is set, else as configured.
inline std::string sourceDir() {
    const char* env = std::getenv("VELNARI_SOURCE_DIR");
    return env && *env ? env : VELNARI_TEST_SOURCE_DIR;
}

inline std::string binaryDir() {
    const char* env = std::getenv("VELNARI_BINARY_DIR");
    return env && *env ? env : VELNARI_TEST_BINARY_DIR;
}

inline std::string assetsDir() {
    return sourceDir() + "/assets/";
}

}  // namespace contenttest
