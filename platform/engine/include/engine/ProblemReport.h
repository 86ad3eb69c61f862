#pragma once

#include <functional>
#include <string>

namespace engine {

// Where the engine and its backends say that they could not use a file (a picture, a font): the
// host sets a reporter that prints; the engine itself never writes to a terminal. Without one,
// nothing is said.
void setProblemReporter(std::function<void(const std::string& message)> reporter);

// Says `message` through the reporter the first time `key` (a file's path, say) is reported,
// and never again for that key: a picture asked for every frame is said once.
void reportOnce(const std::string& key, const std::string& message);

}  // namespace engine
