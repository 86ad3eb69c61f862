// Any bytes as a replay file, and any bytes as the body inside a well-formed one: the reader must
// never crash, hang or hold more than the format's bounds, and what it accepts must write back to
// a file that reads as the same replay.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <zstd.h>

#include "replay/ReplayFormat.h"
#include "replay/ReplayReader.h"
#include "replay/ReplayWriter.h"

namespace {

void checkAccepted(const ReplayRead& read) {
    if (!read.replay) {
        if (read.error.empty()) {
            std::fprintf(stderr, "a refused replay without a reason\n");
            std::abort();
        }
        return;
    }
    const std::string again = ReplayWriter::write(*read.replay);
    const ReplayRead back = ReplayReader::read(again);
    if (again.empty() || !back.replay || !(*back.replay == *read.replay)) {
        std::fprintf(stderr, "an accepted replay does not write back to itself\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkAccepted(ReplayReader::read(bytes));
    // The same bytes as a body, so the fuzzer reaches the fields without having to make zstd frames.
    std::string file(replayformat::kMagic);
    file += static_cast<char>(replayformat::kVersion & 0xff);
    file += static_cast<char>(replayformat::kVersion >> 8);
    const size_t start = file.size();
    file.resize(start + ZSTD_compressBound(size));
    const size_t packed = ZSTD_compress(file.data() + start, file.size() - start, data, size, 1);
    if (!ZSTD_isError(packed)) {
        file.resize(start + packed);
        checkAccepted(ReplayReader::read(file));
    }
    return 0;
}
