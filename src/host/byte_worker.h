#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace pc {

// Runs a job over a stream of bytes on a thread of its own, in the order
// they were fed, so that whoever produces them goes on meanwhile. At most
// `limit` bytes wait; a feed beyond that waits for room. A job that fails
// (returns false) has everything after dropped. The thread starts with
// every signal blocked, so that the process's handlers keep running on the
// thread they ran on before. The thread bears `name` (see startQuietThread).
class ByteWorker {
  public:
    using Job = std::function<bool(std::string_view)>;

    ByteWorker(Job job, size_t limit, const char* name = nullptr);
    // Finishes what was fed, then stops.
    ~ByteWorker();
    ByteWorker(const ByteWorker&) = delete;
    ByteWorker& operator=(const ByteWorker&) = delete;

    void feed(std::string_view bytes) { feedBatched(bytes, 0); }
    // As feed, but the thread is woken only once at least `batch` bytes
    // wait (or by push, drain or any feed that wakes it): for a producer of
    // many small pieces in a burst, each wake-up of the thread costs more
    // than its share of the work. Such a producer calls push() when it pauses.
    void feedBatched(std::string_view bytes, size_t batch);
    void push();
    // Returns once the job has taken everything fed so far (or failed).
    void drain();

  private:
    void run();

    Job job_;
    size_t limit_;
    std::mutex mutex_;
    std::condition_variable work_;  // bytes came, or stop
    std::condition_variable room_;  // bytes were taken, or the job is done with them
    std::string queue_;
    bool working_ = false;  // the job holds bytes taken from the queue
    bool waiting_ = false;  // the thread waits for work_
    bool failed_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace pc
