#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace server {

// Something the table can ask to end (a connection), from the thread that stops the server.
class Closable {
  public:
    virtual ~Closable() = default;
    virtual void closeWhenIdle() = 0;
};

// The open connections: how many in all and from each address, so that a new one over either cap
// is closed at once, and who they are, so that a stop can reach each.
class ConnectionTable {
  public:
    // A place in the table, given back when it goes.
    class Seat {
      public:
        Seat(ConnectionTable& table, std::string address, std::list<std::weak_ptr<Closable>>::iterator entry)
            : table_(table), address_(std::move(address)), entry_(entry) {}
        ~Seat() { table_.leave(address_, entry_); }
        Seat(const Seat&) = delete;
        Seat& operator=(const Seat&) = delete;
        void occupy(std::weak_ptr<Closable> connection) { *entry_ = std::move(connection); }

      private:
        ConnectionTable& table_;
        std::string address_;
        std::list<std::weak_ptr<Closable>>::iterator entry_;
    };

    // uncapped: addresses without a per-address cap (our load balancers, which carry everyone).
    ConnectionTable(size_t maxTotal, size_t maxPerAddress, std::set<std::string> uncapped);

    // A seat for a connection from address; nothing when a cap is reached.
    std::unique_ptr<Seat> admit(const std::string& address);
    size_t open() const;
    // Asks every connection to close once it is not in a request.
    void closeAllWhenIdle();

  private:
    void leave(const std::string& address, std::list<std::weak_ptr<Closable>>::iterator entry);

    const size_t maxTotal_;
    const size_t maxPerAddress_;
    const std::set<std::string> uncapped_;
    mutable std::mutex mutex_;
    std::list<std::weak_ptr<Closable>> connections_;
    std::unordered_map<std::string, size_t> perAddress_;
};

}  // namespace server
