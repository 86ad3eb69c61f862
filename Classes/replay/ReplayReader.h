#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "replay/ChartDigest.h"
#include "replay/Replay.h"

// The replay in a file's bytes, or why there is none: every field is checked against the format's
// bounds (replay/ReplayFormat.h) before anything is kept, so no file makes the reader crash, loop
// or hold more than those bounds allow.
struct ReplayRead {
    std::optional<Replay> replay;
    std::string error;
};

class ReplayReader {
  public:
    ReplayReader() = delete;
    static ReplayRead read(std::string_view fileBytes);
    // The same, refusing a replay recorded on a chart other than the one whose bytes are given.
    static ReplayRead read(std::string_view fileBytes, std::string_view chartBytes);
    // Why a replay does not belong to a chart of this digest; empty when it does.
    static std::string chartMismatch(const ReplayHeader& header, const ChartDigest::Bytes& chartDigest);
};
