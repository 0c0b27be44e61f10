/*
 * Sends each port access to the device whose range holds the port, searching the ranges in the
 * order they were attached.
 */
#include "pc/io_bus.h"

#include <algorithm>

namespace pc {

void IoBus::attach(uint16_t first, uint16_t last, IoHandler& handler) {
    ranges_.push_back({first, last, &handler});
}

void IoBus::detach(IoHandler& handler) {
    std::erase_if(ranges_, [&](const Range& r) { return r.handler == &handler; });
}

// Both ends of a range belong to it; where ranges overlap, the first one attached answers.
IoHandler* IoBus::find(uint16_t port) const {
    for (const Range& r : ranges_) {
        if (port >= r.first && port <= r.last) return r.handler;
    }
    return nullptr;
}

uint8_t IoBus::read(uint16_t port) {
    IoHandler* h = find(port);
    return h ? h->readPort(port) : 0xFF;
}

void IoBus::write(uint16_t port, uint8_t value) {
    if (IoHandler* h = find(port)) h->writePort(port, value);
}

}  // namespace pc
