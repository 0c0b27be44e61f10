#pragma once

#include <array>
#include <memory>
#include <string>

#include "host/poll_event_loop.h"
#include "host/serial_device.h"
#include "pc/com_port.h"
#include "pc/event_loop.h"
#include "pc/machine.h"

namespace pc {

// The host serial devices behind COM1 and COM2. Each device that opens
// becomes a serial card in the machine, its input watched by the poll loop;
// one that does not (missing, no permission, not a terminal) leaves its
// port out of the BIOS data area, as a PC without that card would.
class HostSerialPorts {
  public:
    // paths[0] for COM1, paths[1] for COM2; "" leaves the port out.
    HostSerialPorts(Machine& machine, PollEventLoop& events, std::array<std::string, 2> paths);
    ~HostSerialPorts();
    HostSerialPorts(const HostSerialPorts&) = delete;
    HostSerialPorts& operator=(const HostSerialPorts&) = delete;

    // nullptr when the port's device did not open.
    ComPort* port(int number) { return slots_[index(number)].port.get(); }
    SerialDevice* device(int number) { return slots_[index(number)].device.get(); }

  private:
    static size_t index(int number) { return number == 2 ? 1 : 0; }
    struct Slot {
        std::unique_ptr<SerialDevice> device;
        std::unique_ptr<ComPort> port;
        int reader = 0;
    };
    PollEventLoop& events_;
    std::array<Slot, 2> slots_;
};

}  // namespace pc
