/*
 * Looks up and replaces rankings under one mutex; a key of mid, diff and limit has one entry, so
 * newer rows take the place of older ones.
 */
#include "storage/RankingCache.h"

namespace server {

std::shared_ptr<const RankingCache::Rows> RankingCache::find(int64_t mid, int64_t diff, int limit,
                                                             int64_t version) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(std::make_tuple(mid, diff, limit));
    if (it == entries_.end() || it->second.version != version) {
        return nullptr;
    }
    return it->second.rows;
}

void RankingCache::store(int64_t mid, int64_t diff, int limit, int64_t version,
                         std::shared_ptr<const Rows> rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_[std::make_tuple(mid, diff, limit)];
    // A new entry starts at -1, so version 0 is kept too; a slow reader bringing version 4 after
    // version 5 changes nothing.
    if (version >= entry.version) {
        entry = Entry{version, std::move(rows)};
    }
}

void RankingCache::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

}  // namespace server
