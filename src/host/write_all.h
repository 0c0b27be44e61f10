#pragma once

#include <cstddef>

namespace pc {

// Writes all of it to a descriptor, waiting while a non-blocking one is
// full. False once the descriptor fails. Async-signal-safe: write(2) and
// poll(2) only, so the terminal can be put back from a signal handler.
bool writeAll(int fd, const char* data, size_t length);

}  // namespace pc
