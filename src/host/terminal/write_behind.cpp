/*
 * Ties the byte worker to a descriptor, passing it writeAll()'s result for each chunk.
 */
#include "host/terminal/write_behind.h"

#include "host/write_all.h"

namespace pc {

WriteBehind::WriteBehind(int fd, size_t limit)
    : worker_([fd](std::string_view bytes) { return writeAll(fd, bytes.data(), bytes.size()); },
              limit, "nuv-terminal") {}

}  // namespace pc
