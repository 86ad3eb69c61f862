/*
 * Runs posted tasks in queue order on a fixed set of threads, from post() through the shared queue
 * to work(), until finish() lets the queue drain and joins them.
 */
#include "http/WorkPool.h"

namespace server {

WorkPool::WorkPool(size_t threads, size_t maxQueued) : maxQueued_(maxQueued) {
    for (size_t i = 0; i < (threads ? threads : 1); ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

WorkPool::~WorkPool() {
    finish();
}

void WorkPool::finish() {
    // A second caller waits here, then finds nothing joinable. This cannot be mutex_, which the
    // workers need while they are being joined.
    std::lock_guard<std::mutex> once(finishing_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

bool WorkPool::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only waiting tasks count towards the limit, not running ones.
        if (stopping_ || tasks_.size() >= maxQueued_) {
            return false;
        }
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
    return true;
}

size_t WorkPool::queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

void WorkPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            // Waking to an empty queue means stopping_ is set; until then tasks already accepted
            // still run.
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
            ++busy_;
        }
        task();
        --busy_;
    }
}

}  // namespace server
