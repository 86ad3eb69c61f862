/*
 * Turns a command line into an exit status and the texts for stdout and stderr, printing nothing
 * itself. run() reads the replay, then the chart, gives both to simulate() and formats the result
 * as one line, which it returns or compares with the expected one. simulate() works on bytes
 * alone, so it needs no files.
 */
#include "ReplayTool.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "ChartTool.h"
#include "charts/PlayChart.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayReader.h"
#include "replay/ReplaySimulation.h"
#include "replay/ResultLine.h"

namespace {

constexpr const char* kUsage =
    "Usage: velnari-replay REPLAY CHART\n"
    "       velnari-replay verify REPLAY CHART --expect 'RESULT {...}'\n"
    "Re-simulates a Velnari replay on its chart with the play core alone and prints its RESULT line;\n"
    "verify exits 0 when that line is the one expected, 1 when it is another, 2 when the replay or\n"
    "the chart cannot be read.\n";

// A chart is read whole up to this size, as the game reads it.
constexpr uintmax_t kMaxChartBytes = 16 << 20;

std::optional<std::string> readFile(const std::string& path, uintmax_t limit, std::string& why) {
    std::error_code ec;
    // With an error code the call does not throw but returns false, so a folder or a path that
    // cannot be examined ends here too.
    if (!std::filesystem::is_regular_file(path, ec)) {
        why = path + ": no such file";
        return std::nullopt;
    }
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > limit) {
        why = path + (ec ? ": cannot be read: " + ec.message()
                         : ": larger than " + std::to_string(limit) + " bytes");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Catches a file that did not open. An empty one sets failbit on the output stream only and
    // comes back as an empty string.
    if (!in.good() && !in.eof()) {
        why = path + ": cannot be read";
        return std::nullopt;
    }
    return text.str();
}

ReplayTool::Outcome unreadable(const std::string& why) {
    return {ReplayTool::kUnreadable, {}, "velnari-replay: " + why + "\n"};
}

}  // namespace

ReplaySimulation::Outcome ReplayTool::simulate(std::string_view replayFile, std::string_view chartBytes) {
    ReplayRead read = ReplayReader::read(replayFile, chartBytes);
    if (!read.replay) {
        return {std::nullopt, read.error};
    }
    const ReplayHeader& h = read.replay->header;
    // Must come before the load: notes whose picture does not load are left out, and the result
    // would then depend on the content installed.
    useAnyPictures();
    PlayChart chart = PlayChart::load(chartBytes, h.songId, h.recordBpm, h.noteOffset, h.noteSpeed);
    return ReplaySimulation::run(*read.replay, std::move(chart.notes), std::move(chart.tempo));
}

std::string ReplayTool::figuresOf(const std::string& line) {
    // Matched with the comma before it, so the cut takes both: {"a":1,"replay":"x","b":2} becomes
    // {"a":1,"b":2}. A line without the key, or with its value unclosed, comes back unchanged.
    const std::string key = ",\"replay\":\"";
    const size_t at = line.find(key);
    if (at == std::string::npos) {
        return line;
    }
    const size_t end = line.find('"', at + key.size());
    return end == std::string::npos ? line : line.substr(0, at) + line.substr(end + 1);
}

ReplayTool::Outcome ReplayTool::run(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        return {kEqual, kUsage, {}};
    }
    if (args.size() == 1 && args[0] == "--version") {
        return {kEqual, std::string("velnari-replay ") + VELNARI_VERSION + "\n", {}};
    }
    const bool verify = !args.empty() && args[0] == "verify";
    // The count is tested first, so args[3] is read only when it exists.
    if (verify ? args.size() != 5 || args[3] != "--expect" : args.size() != 2) {
        return {kUnreadable, {}, kUsage};
    }
    const size_t first = verify ? 1 : 0;
    std::string why;
    const std::optional<std::string> replay = readFile(args[first], replayformat::kMaxFileBytes, why);
    // Read only once the replay was, so why keeps the first failure and the one test of chart
    // covers both files.
    const std::optional<std::string> chart =
        replay ? readFile(args[first + 1], kMaxChartBytes, why) : std::nullopt;
    if (!chart) {
        return unreadable(why);
    }
    const ReplaySimulation::Outcome outcome = simulate(*replay, *chart);
    if (!outcome.result) {
        return unreadable(args[first] + ": " + outcome.error);
    }
    const std::string line = ResultLine::format(*outcome.result);
    if (!verify) {
        return {kEqual, line + "\n", {}};
    }
    // Only the expected line is stripped. Characters are compared, not values, so another key
    // order or spacing counts as different.
    if (figuresOf(args[4]) == line) {
        return {kEqual, {}, {}};
    }
    return {kDifferent, line + "\n",
            "velnari-replay: the replay gives another result than the one expected\n"};
}
