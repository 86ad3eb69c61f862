#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "storage/Storage.h"

namespace server {

// Each chart's ranking as it stood at one version of that chart. The database keeps a version per
// chart that every stored result on the chart, and every rename of a player ranked on it, moves
// on in the same database, so one look at it tells whether the rows kept are still the rows; a
// write to one chart leaves every other chart's rows in place. Any number of processes can share
// the database, each with a cache of its own.
class RankingCache {
  public:
    using Rows = std::vector<RankingRow>;

    // The rows kept for this chart and length at this version; nothing when there are none.
    std::shared_ptr<const Rows> find(int64_t mid, int64_t diff, int limit, int64_t version) const;
    // Keeps rows read at version (or later), unless rows of a later version are kept already.
    void store(int64_t mid, int64_t diff, int limit, int64_t version, std::shared_ptr<const Rows> rows);
    // Forgets everything (the database may have lost what the versions said).
    void clear();

  private:
    struct Entry {
        int64_t version = -1;
        std::shared_ptr<const Rows> rows;
    };

    mutable std::mutex mutex_;
    std::map<std::tuple<int64_t, int64_t, int>, Entry> entries_;
};

}  // namespace server
