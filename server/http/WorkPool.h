#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

// The threads that do the database's work, so that a slow database holds these and never the
// threads that read and write the connections. Its queue is bounded: past it a request is
// refused at once instead of waiting behind everybody else.
class WorkPool {
  public:
    WorkPool(size_t threads, size_t maxQueued);
    ~WorkPool();
    // Finishes what is queued, then joins; later posts are refused.
    void finish();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // False when the queue is full; the task is not run then.
    bool post(std::function<void()> task);
    size_t size() const { return threads_.size(); }
    size_t busy() const { return busy_; }
    size_t queued() const;

  private:
    void work();

    const size_t maxQueued_;
    mutable std::mutex mutex_;
    std::mutex finishing_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::atomic<size_t> busy_{0};
    std::vector<std::thread> threads_;
};

}  // namespace server
