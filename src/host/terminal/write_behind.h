#pragma once

#include <cstddef>
#include <string_view>

#include "host/byte_worker.h"

namespace pc {

// Writes bytes to a file descriptor from a thread of its own, in the order
// they were given, so that whoever produces them goes on while the terminal
// takes them. At most `limit` bytes wait; a writer beyond that waits for
// room. Once the descriptor fails (the terminal is gone) everything is
// dropped.
class WriteBehind {
  public:
    static constexpr size_t kDefaultLimit = 256 * 1024;
    static constexpr size_t kBatch = 64 * 1024;

    explicit WriteBehind(int fd, size_t limit = kDefaultLimit);

    void write(std::string_view bytes) { worker_.feed(bytes); }
    // Written once kBatch bytes wait, at the next write, or at push():
    // for a burst of small pieces.
    void writeSoon(std::string_view bytes) { worker_.feedBatched(bytes, kBatch); }
    void push() { worker_.push(); }
    // Returns once everything given so far is written (or dropped).
    void flush() { worker_.drain(); }

  private:
    ByteWorker worker_;
};

}  // namespace pc
