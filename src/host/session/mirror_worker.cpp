#include "host/session/mirror_worker.h"

#include <signal.h>

namespace pc {

MirrorWorker::MirrorWorker(Job job, size_t limit) : job_(std::move(job)), limit_(limit) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

MirrorWorker::~MirrorWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    thread_.join();
}

void MirrorWorker::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < limit_; });
    queue_.append(bytes);
    lock.unlock();
    work_.notify_one();
}

void MirrorWorker::catchUp() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queue_.empty() && !working_; });
}

void MirrorWorker::run() {
    std::string taken;
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        taken.swap(queue_);
        working_ = true;
        lock.unlock();
        room_.notify_all();
        job_(taken);
        taken.clear();
        lock.lock();
        working_ = false;
        room_.notify_all();
    }
}

}  // namespace pc
