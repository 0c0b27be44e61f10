/*
 * Loops over write(2) until every byte is out, since one call may take only part of them.
 */
#include "host/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                // Wait at most 100 ms for room, then try again whatever poll() reported.
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace pc
