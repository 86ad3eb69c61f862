// Any text as a touch script: the reader must never crash or hang, and what it keeps must be a
// playable script: events in time order, each with a phase, an id from 0 and finite numbers.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "play/auto/TouchScript.h"

namespace {

void require(bool condition, int line) {
    if (!condition) {
        std::fprintf(stderr, "touch script invariant broken at line %d\n", line);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TouchScript script =
        TouchScript::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    double last = -INFINITY;
    for (const TouchEvent& e : script.events()) {
        require(std::isfinite(e.timeMs) && e.timeMs >= last, __LINE__);
        require(e.id >= 0 && std::isfinite(e.location.x) && std::isfinite(e.location.y), __LINE__);
        require(TouchScript::phaseName(e.phase)[0] != '\0', __LINE__);
        last = e.timeMs;
    }
    for (const TouchScriptProblem& p : script.problems()) {
        // A message quotes at most a short excerpt of the line, never the line itself.
        require(p.line >= 1 && p.message.size() < 400, __LINE__);
    }
    require(script.ok() == script.problems().empty(), __LINE__);
    return 0;
}
