/*
 * Counts open connections under one mutex. admit adds a list entry and raises the address's count,
 * and the returned Seat undoes both through leave when it is destroyed.
 */
#include "http/ConnectionTable.h"

#include <vector>

namespace server {

ConnectionTable::ConnectionTable(size_t maxTotal, size_t maxPerAddress, std::set<std::string> uncapped)
    : maxTotal_(maxTotal), maxPerAddress_(maxPerAddress), uncapped_(std::move(uncapped)) {}

std::unique_ptr<ConnectionTable::Seat> ConnectionTable::admit(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connections_.size() >= maxTotal_) {
        return nullptr;
    }
    const bool capped = uncapped_.count(address) == 0;
    // This creates a zero count for a new address, which is why the refusal below removes it again
    // when the cap itself is zero.
    size_t& fromAddress = perAddress_[address];
    if (capped && fromAddress >= maxPerAddress_) {
        if (fromAddress == 0) {
            perAddress_.erase(address);
        }
        return nullptr;
    }
    ++fromAddress;
    connections_.emplace_front();
    return std::make_unique<Seat>(*this, address, connections_.begin());
}

size_t ConnectionTable::open() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_.size();
}

void ConnectionTable::closeAllWhenIdle() {
    // Declared outside the locked block so that the last reference to a connection is not dropped
    // under the mutex, which leave would try to lock again.
    std::vector<std::shared_ptr<Closable>> alive;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& weak : connections_) {
            // Seats not yet occupied and connections already gone yield null and are skipped.
            if (auto connection = weak.lock()) {
                alive.push_back(std::move(connection));
            }
        }
    }
    // Outside the lock: a connection that closes at once leaves the table from here.
    for (const auto& connection : alive) {
        connection->closeWhenIdle();
    }
}

void ConnectionTable::leave(const std::string& address, std::list<std::weak_ptr<Closable>>::iterator entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(entry);
    const auto it = perAddress_.find(address);
    // Dropping the count at zero keeps the map to addresses with open connections.
    if (it != perAddress_.end() && --it->second == 0) {
        perAddress_.erase(it);
    }
}

}  // namespace server
