/*
 * Callers queue their writes in run and sleep, while the one thread in loop takes them out in
 * groups and commits each group as a transaction. mutex_ guards the queue, the stop flag and the
 * done marks. Work must not call write on the same group: it runs on the thread that would have to
 * serve it.
 */
#include "storage/sqlite/SqliteCommitGroup.h"

#include "storage/Storage.h"
#include "storage/sqlite/SqliteConnection.h"

namespace server {

SqliteCommitGroup::SqliteCommitGroup(std::unique_ptr<SqliteConnection> writer)
    : writer_(std::move(writer)), thread_([this] { loop(); }) {}

SqliteCommitGroup::~SqliteCommitGroup() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    thread_.join();
}

void SqliteCommitGroup::run(std::function<void(SqliteConnection&)> work) {
    // The job lives on the caller's stack and the queue holds only its address, which stays valid
    // because run does not return before done is set.
    Job job{std::move(work), nullptr, false};
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(&job);
    queued_.notify_one();
    finished_.wait(lock, [&] { return job.done; });
    if (job.error) {
        std::rethrow_exception(job.error);
    }
}

void SqliteCommitGroup::loop() {
    for (;;) {
        std::deque<Job*> group;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Awake with an empty queue means stopping; jobs still queued are committed first.
            if (queue_.empty()) {
                return;
            }
            while (!queue_.empty() && group.size() < kMaxGroup) {
                group.push_back(queue_.front());
                queue_.pop_front();
            }
        }
        commitGroup(group);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Once a caller sees done its job is gone, so nothing may touch the job after this.
            for (Job* job : group) {
                job->done = true;
            }
        }
        finished_.notify_all();
    }
}

void SqliteCommitGroup::commitGroup(std::deque<Job*>& group) {
    SqliteConnection& db = *writer_;
    try {
        SqliteTransaction transaction(db, "BEGIN IMMEDIATE");
        for (Job* job : group) {
            db.query("SAVEPOINT write").step();
            try {
                job->work(db);
                db.query("RELEASE write").step();
            } catch (...) {
                job->error = std::current_exception();
                // ROLLBACK TO undoes the write but leaves the savepoint open; RELEASE then removes
                // it.
                db.query("ROLLBACK TO write").step();
                db.query("RELEASE write").step();
            }
        }
        transaction.commit();
    } catch (const StorageError& e) {
        // Nothing of the group is on the disk: every write in it failed, each with the reason.
        for (Job* job : group) {
            if (!job->error) {
                job->error = std::make_exception_ptr(StorageError(e.what()));
            }
        }
    }
}

}  // namespace server
