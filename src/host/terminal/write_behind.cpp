#include "host/terminal/write_behind.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

namespace {

// False when the descriptor failed.
bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

WriteBehind::WriteBehind(int fd, size_t limit) : fd_(fd), limit_(limit) {
    // The thread starts with every signal blocked, so that the process's
    // handlers keep running on the thread they ran on before.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

WriteBehind::~WriteBehind() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    thread_.join();
}

void WriteBehind::write(std::string_view bytes) {
    if (bytes.empty()) return;
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return failed_ || queue_.size() < limit_; });
    if (failed_) return;
    queue_.append(bytes);
    lock.unlock();
    work_.notify_one();
}

void WriteBehind::flush() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return failed_ || (queue_.empty() && !writing_); });
}

void WriteBehind::run() {
    std::string taken;
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        taken.swap(queue_);
        writing_ = true;
        lock.unlock();
        room_.notify_all();
        bool ok = writeAll(fd_, taken.data(), taken.size());
        taken.clear();
        lock.lock();
        writing_ = false;
        if (!ok) {
            failed_ = true;
            queue_.clear();
        }
        room_.notify_all();
    }
}

}  // namespace pc
