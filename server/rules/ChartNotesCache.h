#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>

#include "charts/ChartNotes.h"

namespace server {

// The notes a chart reads into with given settings, kept for the next play with the same: a
// submission re-simulates on the chart's notes, and reading the chart again for each one would
// be a third of what checking it costs. The same chart played with the same speed, offset and
// song tempo reads to the same notes, so they are read once and shared. At most kMaxEntries
// readings are kept; the one used longest ago goes first.
class ChartNotesCache {
  public:
    static constexpr size_t kMaxEntries = 256;

    struct Key {
        int64_t song = 0;
        int64_t difficulty = 0;
        uint32_t recordBpmBits = 0;  // the float's own bits: two tempi are one only when equal
        int noteOffset = 0;
        int noteSpeed = 0;
        auto operator<=>(const Key&) const = default;
    };
    static Key keyFor(int64_t song, int64_t difficulty, float recordBpm, int noteOffset, int noteSpeed);

    // The chart's notes for the key's settings, read from `chartText` when they are not kept.
    std::shared_ptr<const ChartNotes> notes(const Key& key, std::string_view chartText);
    size_t size() const;

  private:
    using Recent = std::list<Key>;  // most recently used first
    struct Entry {
        std::shared_ptr<const ChartNotes> notes;
        Recent::iterator place;
    };
    std::shared_ptr<const ChartNotes> kept(const Key& key);
    void keep(const Key& key, std::shared_ptr<const ChartNotes> notes);

    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
    Recent recent_;
};

}  // namespace server
