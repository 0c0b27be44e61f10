/*
 * Passes bytes to a worker thread through a queue guarded by mutex_. The worker swaps the whole
 * queue out and runs the job unlocked, so feeding can continue meanwhile. work_ wakes the worker;
 * room_ wakes callers waiting for space or in drain.
 */
#include "host/byte_worker.h"

#include "host/quiet_thread.h"

namespace pc {

ByteWorker::ByteWorker(Job job, size_t limit, const char* name)
    : job_(std::move(job)), limit_(limit) {
    thread_ = startQuietThread([this] { run(); }, name);
}

ByteWorker::~ByteWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    thread_.join();
}

void ByteWorker::feedBatched(std::string_view bytes, size_t batch) {
    if (bytes.empty()) return;
    std::unique_lock lock(mutex_);
    if (!failed_ && queue_.size() >= limit_) {
        // Earlier batched feeds may not have woken the worker; without this, both sides could wait
        // for each other.
        work_.notify_one();
        room_.wait(lock, [&] { return failed_ || queue_.size() < limit_; });
    }
    if (failed_) return;
    queue_.append(bytes);
    bool wake = queue_.size() >= batch;
    lock.unlock();
    if (wake) work_.notify_one();
}

void ByteWorker::push() {
    // A thread that is busy takes what waits when it is done, and one that
    // waits with nothing to take would only wake to wait again.
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty() || !waiting_) return;
    }
    work_.notify_one();
}

void ByteWorker::drain() {
    work_.notify_one();
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since the job may still be running on bytes already taken.
    room_.wait(lock, [&] { return failed_ || (queue_.empty() && !working_); });
}

void ByteWorker::run() {
    std::string taken;
    std::unique_lock lock(mutex_);
    for (;;) {
        waiting_ = true;
        work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        waiting_ = false;
        // Reached with an empty queue only after stop, so bytes fed before destruction are still
        // processed.
        if (queue_.empty()) return;
        taken.swap(queue_);
        working_ = true;
        lock.unlock();
        room_.notify_all();
        bool ok = job_(taken);
        taken.clear();
        lock.lock();
        working_ = false;
        if (!ok) {
            failed_ = true;
            queue_.clear();
        }
        room_.notify_all();
    }
}

}  // namespace pc
