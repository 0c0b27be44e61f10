/*
 * Sends bytes straight to descriptor 1, repeating after short or interrupted writes until all are
 * out or another error occurs.
 */
#include "host/stdout_sink.h"

#include <unistd.h>

#include <cerrno>

namespace pc {

void StdoutSink::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(1, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace pc
