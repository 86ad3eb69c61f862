/*
 * Looks up a chart's notes by song, difficulty, tempo and play settings, and reads the chart only
 * on a miss. A map finds the entry and a list orders the same keys by use. Both change together
 * under one mutex, and each entry remembers its place in the list.
 */
#include "rules/ChartNotesCache.h"

#include <bit>

namespace server {

ChartNotesCache::Key ChartNotesCache::keyFor(int64_t song, int64_t difficulty, float recordBpm,
                                             int noteOffset, int noteSpeed) {
    return {song, difficulty, std::bit_cast<uint32_t>(recordBpm), noteOffset, noteSpeed};
}

// The key leaves the text out, so a caller must pass the same text with the same key.
std::shared_ptr<const ChartNotes> ChartNotesCache::notes(const Key& key, std::string_view chartText) {
    if (auto found = kept(key)) {
        return found;
    }
    // Read outside the lock: requests for other charts need not wait for this one. Two requests
    // that miss together read twice and keep one.
    auto read = std::make_shared<const ChartNotes>(ChartNotes::read(chartText, static_cast<int>(key.song),
                                                                    std::bit_cast<float>(key.recordBpmBits),
                                                                    key.noteOffset, key.noteSpeed));
    keep(key, read);
    return read;
}

size_t ChartNotesCache::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

std::shared_ptr<const ChartNotes> ChartNotesCache::kept(const Key& key) {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) {
        return nullptr;
    }
    // Splicing relinks the node without copying it, so the iterator in `place` stays valid.
    recent_.splice(recent_.begin(), recent_, it->second.place);
    return it->second.notes;
}

void ChartNotesCache::keep(const Key& key, std::shared_ptr<const ChartNotes> notes) {
    const std::lock_guard lock(mutex_);
    // Pushing a second reading would list the key twice while the map held it once.
    if (entries_.count(key)) {
        return;
    }
    if (entries_.size() >= kMaxEntries) {
        // erase reads the key from the list node, so pop_back has to come after it.
        entries_.erase(recent_.back());
        recent_.pop_back();
    }
    recent_.push_front(key);
    entries_.emplace(key, Entry{std::move(notes), recent_.begin()});
}

}  // namespace server
