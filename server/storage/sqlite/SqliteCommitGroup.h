#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace server {

class SqliteConnection;

// The one writer. Writes that arrive while a commit is on its way to the disk wait for the next
// one, and go together: one transaction, each write in a savepoint of its own (a write that fails
// takes back only itself), one fsync for all. A write returns only once its transaction is on
// the disk, so what was answered survives a crash.
class SqliteCommitGroup {
  public:
    static constexpr size_t kMaxGroup = 512;

    explicit SqliteCommitGroup(std::unique_ptr<SqliteConnection> writer);
    // Finishes the writes that wait, then stops.
    ~SqliteCommitGroup();
    SqliteCommitGroup(const SqliteCommitGroup&) = delete;
    SqliteCommitGroup& operator=(const SqliteCommitGroup&) = delete;

    // Runs work in the next transaction and returns its value once that is committed; rethrows
    // what work threw, or a StorageError when the commit failed.
    template <typename Work>
    auto write(Work&& work) -> decltype(work(std::declval<SqliteConnection&>())) {
        using Value = decltype(work(std::declval<SqliteConnection&>()));
        if constexpr (std::is_void_v<Value>) {
            run([&](SqliteConnection& db) { work(db); });
        } else {
            std::optional<Value> value;
            run([&](SqliteConnection& db) { value.emplace(work(db)); });
            return std::move(*value);
        }
    }

  private:
    struct Job {
        std::function<void(SqliteConnection&)> work;
        std::exception_ptr error;
        bool done = false;
    };

    void run(std::function<void(SqliteConnection&)> work);
    void loop();
    void commitGroup(std::deque<Job*>& group);

    std::unique_ptr<SqliteConnection> writer_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace server
