// Any bytes given to the property-list reader: no crash, no hang, and whatever it accepts writes
// out as a document that reads back to the same values.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const engine::Variant root = engine::PropertyList::parse(text, &error);
    if (!error.empty()) {
        if (!root.isNull()) {
            std::abort();  // a failure reads as nothing
        }
        return 0;
    }
    const std::string written = engine::PropertyList::serialize(root);
    std::string again;
    const engine::Variant reread = engine::PropertyList::parse(written, &again);
    if (!again.empty() || engine::PropertyList::serialize(reread) != written) {
        std::abort();
    }
    return 0;
}
