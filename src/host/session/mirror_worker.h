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
// they were fed: the session's output goes on to the terminal while the
// emulated screen takes it in. Whatever the job touches belongs to the
// thread from feed() until catchUp() returns; after that, and until the
// next feed(), it is the caller's again. At most `limit` bytes wait; a feed
// beyond that waits for room. Signals are left to the other threads.
class MirrorWorker {
  public:
    using Job = std::function<void(std::string_view)>;
    static constexpr size_t kDefaultLimit = 256 * 1024;

    explicit MirrorWorker(Job job, size_t limit = kDefaultLimit);
    // Finishes what was fed, then stops.
    ~MirrorWorker();
    MirrorWorker(const MirrorWorker&) = delete;
    MirrorWorker& operator=(const MirrorWorker&) = delete;

    void feed(std::string_view bytes);
    // Returns once the job has taken everything fed so far.
    void catchUp();

  private:
    void run();

    Job job_;
    size_t limit_;
    std::mutex mutex_;
    std::condition_variable work_;  // bytes came, or stop
    std::condition_variable room_;  // bytes were taken, or the job is done with them
    std::string queue_;
    bool working_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace pc
