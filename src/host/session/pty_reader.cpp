#include "host/session/pty_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "host/quiet_thread.h"

namespace pc {

namespace {

void makePipe(int ends[2]) {
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
}

void drainPipe(int fd) {
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

}  // namespace

PtyReader::PtyReader(int fd, size_t limit) : fd_(fd), limit_(limit) {
    // Here, so that the thread allocates nothing (a thread that does has
    // an arena of its own, which stays).
    buffer_.resize(kReadSize);
    bytes_.reserve(limit_ + kReadSize);
    taken_.reserve(limit_ + kReadSize);
    makePipe(ready_);
    try {
        makePipe(wake_);
    } catch (...) {
        ::close(ready_[0]);
        ::close(ready_[1]);
        throw;
    }
    thread_ = startQuietThread([this] { run(); });
}

PtyReader::~PtyReader() {
    stop();
    for (int end : {ready_[0], ready_[1], wake_[0], wake_[1]}) ::close(end);
}

void PtyReader::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
}

void PtyReader::acknowledge() {
    std::lock_guard lock(mutex_);
    drainPipe(ready_[0]);
    told_ = false;
}

bool PtyReader::ended() {
    std::lock_guard lock(mutex_);
    return end_ && bytes_.empty();
}

void PtyReader::pause(bool on) {
    {
        std::lock_guard lock(mutex_);
        if (paused_ == on) return;
        paused_ = on;
    }
    if (!on) room_.notify_all();
}

bool PtyReader::mustTell() {
    if (told_) return false;
    told_ = true;
    return true;
}

// A write after acknowledge() of news told before it only wakes the
// watcher once more than needed; none is ever lost.
void PtyReader::tell() {
    char byte = 0;
    (void)!::write(ready_[1], &byte, 1);
}

void PtyReader::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return stop_ || (!paused_ && bytes_.size() < limit_); });
            if (stop_) return;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) {
            drainPipe(wake_[0]);
            continue;
        }
        {
            // Paused while it waited: the bytes stay with the kernel.
            std::lock_guard lock(mutex_);
            if (paused_ || stop_) continue;
        }
        for (;;) {
            ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n > 0) {
                bool full;
                bool news;
                {
                    std::lock_guard lock(mutex_);
                    bytes_.append(buffer_.data(), static_cast<size_t>(n));
                    news = mustTell();
                    full = bytes_.size() >= limit_ || paused_ || stop_;
                }
                if (news) tell();
                if (full) break;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
            // EIO: every holder of the pty's other side has gone.
            std::unique_lock lock(mutex_);
            end_ = true;
            if (mustTell()) tell();
            room_.wait(lock, [&] { return stop_; });
            return;
        }
    }
}

}  // namespace pc
