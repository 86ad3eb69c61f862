#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/Catalogue.h"

namespace server {

// The charts the server re-simulates submitted replays on: for each song of the catalogue, its
// three charts as packaged ("note/ID-DIFF.bms" under the charts folder), found and digested once
// at start, so that a replay of any other chart is known by its digest.
class ChartShelf {
  public:
    static constexpr uintmax_t kMaxChartBytes = 16 << 20;

    struct Chart {
        std::string path;
        std::string bytes;
        std::array<uint8_t, 32> digest{};
    };

    // Every chart of every catalogue song that the folder holds; nothing, with the chart named in
    // error, when one is there but cannot be read. What an operator should hear of goes to
    // warnings: a chart that is not there (plays of it cannot be verified), and one whose note
    // count is not the catalogue's (real plays of it fail the plausibility rules).
    static std::optional<ChartShelf> load(const std::string& folder, const Catalogue& catalogue,
                                          std::vector<std::string>& warnings, std::string& error);

    const Chart* find(int64_t song, int64_t difficulty) const;
    size_t size() const { return charts_.size(); }

  private:
    std::map<std::pair<int64_t, int64_t>, Chart> charts_;
};

}  // namespace server
