#include "host/session/pty_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "host/quiet_thread.h"

namespace pc {

namespace {

// A counter that one read empties: a wake-up costs one write and one read.
int makeEvent() {
    int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

void signalEvent(int fd) {
    uint64_t one = 1;
    (void)!::write(fd, &one, sizeof one);
}

void clearEvent(int fd) {
    uint64_t count;
    (void)!::read(fd, &count, sizeof count);
}

}  // namespace

PtyReader::PtyReader(int fd, size_t limit) : fd_(fd), limit_(limit) {
    // Here, so that the thread allocates nothing (a thread that does has
    // an arena of its own, which stays).
    buffer_.resize(kReadSize);
    bytes_.reserve(limit_ + kReadSize);
    taken_.reserve(limit_ + kReadSize);
    ready_ = makeEvent();
    try {
        wake_ = makeEvent();
    } catch (...) {
        ::close(ready_);
        throw;
    }
    thread_ = startQuietThread([this] { run(); });
}

PtyReader::~PtyReader() {
    stop();
    ::close(ready_);
    ::close(wake_);
}

void PtyReader::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    signalEvent(wake_);
    thread_.join();
}

void PtyReader::acknowledge() {
    std::lock_guard lock(mutex_);
    clearEvent(ready_);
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
    signalEvent(ready_);
}

void PtyReader::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return stop_ || (!paused_ && bytes_.size() < limit_); });
            if (stop_) return;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) {
            clearEvent(wake_);
            continue;
        }
        {
            // Paused while it waited: the bytes stay with the kernel.
            std::lock_guard lock(mutex_);
            if (paused_ || stop_) continue;
        }
        // While the program writes on, the taker hears of what came only
        // every kReadsPerNews reads or once a quarter of the limit waits:
        // each time it is told it wakes, takes and hands the bytes on, and
        // that costs more than the reading. Once the descriptor has nothing
        // more for now (or the reading stops) it hears at once.
        int untold = 0;
        for (;;) {
            ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n > 0) {
                bool full;
                bool news = false;
                ++untold;
                {
                    std::lock_guard lock(mutex_);
                    bytes_.append(buffer_.data(), static_cast<size_t>(n));
                    full = bytes_.size() >= limit_ || paused_ || stop_;
                    if (full || untold >= kReadsPerNews || bytes_.size() >= limit_ / 4) {
                        news = mustTell();
                        untold = 0;
                    }
                }
                if (news) tell();
                if (full) break;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                bool news;
                {
                    std::lock_guard lock(mutex_);
                    news = !bytes_.empty() && mustTell();
                }
                if (news) tell();
                break;
            }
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
