// Feeds arbitrary bytes to the animation file reader and plays whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "anim/AnimationData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<anim::Problem> problems;
    // The view covers exactly size bytes, since the input has no terminating zero.
    const anim::AnimationFile file =
        anim::parseAnimationText(std::string_view(reinterpret_cast<const char*>(data), size), problems);
    for (const auto& set : file.dataSets) {
        for (const auto& a : set->animations) {
            for (const auto& p : a.parts) {
                // Samples before the start, on a key frame, between frames, half a frame before
                // the end and far beyond it; the poses themselves are discarded.
                for (double frame : {-1.0, 0.0, 0.5, a.frameCount - 0.5, 1e9})
                    (void)p.sample(frame, a.frameCount);
            }
        }
    }
    return 0;
}
