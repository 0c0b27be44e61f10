#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace pc {

// Writes bytes to a file descriptor from a thread of its own, in the order
// they were given, so that whoever produces them goes on while the terminal
// takes them. At most `limit` bytes wait; a writer beyond that waits for
// room. Once the descriptor fails (the terminal is gone) everything is
// dropped. Signals are left to the other threads.
class WriteBehind {
  public:
    static constexpr size_t kDefaultLimit = 256 * 1024;

    explicit WriteBehind(int fd, size_t limit = kDefaultLimit);
    // Writes what waits, then stops.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    void write(std::string_view bytes);
    // Returns once everything given so far is written (or dropped).
    void flush();

  private:
    void run();

    int fd_;
    size_t limit_;
    std::mutex mutex_;
    std::condition_variable work_;  // bytes came, or stop
    std::condition_variable room_;  // the queue was taken
    std::string queue_;
    bool writing_ = false;  // the thread holds bytes taken from the queue
    bool failed_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace pc
