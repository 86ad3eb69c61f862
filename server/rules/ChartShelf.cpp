/*
 * Builds the set of charts for a catalogue: for each song and difficulty it reads the chart file,
 * takes its digest, counts its notes and stores it under that pair. A missing file or a differing
 * note count adds a warning and the load goes on, while a file that is there but cannot be read
 * ends the whole load. Later look-ups go through find and touch no files.
 */
#include "rules/ChartShelf.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "charts/ChartNotes.h"
#include "replay/ChartDigest.h"

namespace server {

namespace {

std::optional<std::string> readChart(const std::string& path, std::string& error) {
    std::error_code ec;
    // With an error_code a failed look-up gives false instead of throwing, so a folder and a path
    // that cannot be examined both end here.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "the chart " + path + " is not a file";
        return std::nullopt;
    }
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // A file of exactly 16,777,216 bytes still passes. On failure file_size returns the largest
    // uintmax_t, so ec has to pick the message.
    if (ec || size > ChartShelf::kMaxChartBytes) {
        error = "the chart " + path + (ec ? " cannot be read" : " is larger than 16 MiB");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file that could not be opened has failbit set and eofbit clear, and ends here.
    if (!in.good() && !in.eof()) {
        error = "the chart " + path + " cannot be read";
        return std::nullopt;
    }
    return bytes.str();
}

}  // namespace

std::optional<ChartShelf> ChartShelf::load(const std::string& folder, const Catalogue& catalogue,
                                           std::vector<std::string>& warnings, std::string& error) {
    ChartShelf shelf;
    for (const Catalogue::Song& song : catalogue.songs()) {
        for (int difficulty = terms::kEasy; difficulty <= terms::kHard; ++difficulty) {
            Chart chart;
            chart.path =
                folder + "/note/" + std::to_string(song.id) + "-" + std::to_string(difficulty) + ".bms";
            std::error_code ec;
            if (!std::filesystem::exists(chart.path, ec)) {
                warnings.push_back(chart.path + " cannot be found: plays of it cannot be verified");
                continue;
            }
            const auto bytes = readChart(chart.path, error);
            if (!bytes) {
                return std::nullopt;
            }
            chart.digest = ChartDigest::of(*bytes);
            // The count of notes does not depend on the tempo or the play settings.
            const size_t notes = ChartNotes::read(*bytes, static_cast<int>(song.id), 0, 0, 0).notes.size();
            // Difficulty 1 is at index 0. A chart without a count in the catalogue is not
            // compared.
            const auto& expected = song.noteCounts[difficulty - 1];
            if (expected && *expected != static_cast<int64_t>(notes)) {
                warnings.push_back(chart.path + " has " + std::to_string(notes) +
                                   " notes where the catalogue says " + std::to_string(*expected));
            }
            chart.bytes = std::move(*bytes);
            shelf.charts_.emplace(std::make_pair(song.id, int64_t{difficulty}), std::move(chart));
        }
    }
    return shelf;
}

const ChartShelf::Chart* ChartShelf::find(int64_t song, int64_t difficulty) const {
    // The pointer leads into the map, so it must not be used after the shelf is gone.
    const auto it = charts_.find({song, difficulty});
    return it == charts_.end() ? nullptr : &it->second;
}

}  // namespace server
