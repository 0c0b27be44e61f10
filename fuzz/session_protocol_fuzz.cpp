// The session socket's request parser on any bytes, as a client may send
// them: a request it takes is never also called malformed and holds no
// control character; every shorter piece of one it takes is only
// incomplete (the server waits for more rather than turning it away).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/session/session_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string received(reinterpret_cast<const char*>(data), size);
    bool malformed = false;
    std::optional<std::string> tail = pc::parseSessionRequest(received, malformed);
    if (!tail) return 0;
    if (malformed || tail->size() > pc::kMaxSessionTail) std::abort();
    for (unsigned char c : *tail) {
        if (c < 0x20 || c == 0x7F) std::abort();
    }
    for (size_t n = 0; n < size; n += 1 + n / 8) {
        bool cut = false;
        if (pc::parseSessionRequest(received.substr(0, n), cut) || cut) std::abort();
    }
    return 0;
}
