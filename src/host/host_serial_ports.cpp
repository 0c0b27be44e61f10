#include "host/host_serial_ports.h"
#include "host/poll_event_loop.h"

namespace pc {

HostSerialPorts::HostSerialPorts(Machine& machine, PollEventLoop& events,
                                 std::array<std::string, 2> paths)
    : events_(events) {
    for (size_t i = 0; i < 2; ++i) {
        if (paths[i].empty()) continue;
        Slot& slot = slots_[i];
        slot.device = SerialDevice::open(paths[i]);
        if (!slot.device) continue;
        slot.port = std::make_unique<ComPort>(machine, static_cast<int>(i + 1), *slot.device);
        SerialDevice* device = slot.device.get();
        slot.reader = events_.addReader(device->fd(), [this, &slot, device] {
            // A pty whose other end has closed stays readable for ever.
            if (!device->readAvailable() && slot.reader) {
                events_.removeReader(slot.reader);
                slot.reader = 0;
            }
        });
    }
}

HostSerialPorts::~HostSerialPorts() {
    for (Slot& slot : slots_) {
        if (slot.reader) events_.removeReader(slot.reader);
        slot.port.reset();
        slot.device.reset();
    }
}

}  // namespace pc
