#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace pc {

// Reads a program's output from a non-blocking file descriptor (a pty's
// master side) on a thread of its own. A read of a pty hands over a few KiB
// and then waits for the kernel to pass on the next ones; on a thread of
// its own those waits overlap with the work of showing what came, instead
// of adding to it. At most about `limit` bytes wait to be taken; while the
// thread holds that much, or is paused, it does not read, so the program
// waits for room as it would on a terminal. The thread starts with every
// signal blocked.
class PtyReader {
  public:
    PtyReader(int fd, size_t limit);
    // Stops the thread; what it read and was not taken is dropped.
    ~PtyReader();
    PtyReader(const PtyReader&) = delete;
    PtyReader& operator=(const PtyReader&) = delete;

    // Readable once bytes (or the end) came after everything was taken;
    // whoever watches it calls acknowledge() before the next take().
    int readyFd() const { return ready_; }
    void acknowledge();
    // Hands what was read so far to sink(std::string_view). The bytes
    // change hands by swapping buffers, so that the thread, which wants the
    // lock after every read, never waits while the sink copies them.
    template <typename Sink>
    void take(Sink sink) {
        bool wasFull;
        {
            std::lock_guard lock(mutex_);
            if (bytes_.empty()) return;
            wasFull = bytes_.size() >= limit_;
            bytes_.swap(taken_);
        }
        if (wasFull) room_.notify_all();
        sink(std::string_view(taken_));
        taken_.clear();
    }
    // True once the descriptor reported its end (EOF or an error) and
    // everything before it was taken.
    bool ended();
    // While paused nothing more is read (a read already under way finishes).
    void pause(bool on);
    // Stops the thread; from then on the caller reads the descriptor itself.
    void stop();

    static constexpr size_t kReadSize = 64 * 1024;
    static constexpr int kReadsPerNews = 16;

  private:
    void run();
    // With the lock held: whether readyFd is to be made readable (by tell(), without it).
    bool mustTell();
    void tell();

    int fd_;
    size_t limit_;
    int ready_ = -1;  // an eventfd: the thread's news for the event loop
    int wake_ = -1;   // an eventfd: stop, for the thread's poll
    std::mutex mutex_;
    std::condition_variable room_;  // bytes taken, unpaused, or stop
    std::string buffer_;            // what one read() fills
    std::string bytes_;
    std::string taken_;  // the taker's: what take() swapped out of bytes_
    bool end_ = false;
    bool paused_ = false;
    bool stop_ = false;
    bool told_ = false;  // readyFd is readable and not yet acknowledged
    std::thread thread_;
};

}  // namespace pc
