#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "host/byte_worker.h"

namespace pc {

// Runs a job over the session's output on a thread of its own, in the order
// it was fed: the output goes on to the terminal while the emulated screen
// takes it in. Whatever the job touches belongs to the thread from feed()
// until catchUp() returns; after that, and until the next feed(), it is the
// caller's again. At most `limit` bytes wait; a feed beyond that waits.
class MirrorWorker {
  public:
    using Job = std::function<void(std::string_view)>;
    static constexpr size_t kDefaultLimit = 256 * 1024;
    static constexpr size_t kBatch = 64 * 1024;

    explicit MirrorWorker(Job job, size_t limit = kDefaultLimit);

    void feed(std::string_view bytes) { worker_.feed(bytes); }
    // Taken in once kBatch bytes wait, at the next feed, or at push().
    void feedSoon(std::string_view bytes) { worker_.feedBatched(bytes, kBatch); }
    void push() { worker_.push(); }
    // Returns once the job has taken everything fed so far.
    void catchUp() { worker_.drain(); }

  private:
    ByteWorker worker_;
};

}  // namespace pc
