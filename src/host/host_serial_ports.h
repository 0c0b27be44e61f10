#pragma once

#include <array>
#include <memory>
#include <string>

#include "host/poll_event_loop.h"
#include "host/serial_device.h"
#include "host/serial_problem.h"
#include "pc/com_port.h"
#include "pc/event_loop.h"
#include "pc/machine.h"

namespace pc {

// The host serial devices behind COM1 and COM2. A port whose device can be
// used (found without opening it: see probeSerialDevice) becomes a serial
// card in the machine; one that cannot (missing, no permission, not a
// terminal, this program's own terminal, held by another program) is left
// out of the BIOS data area, as a PC without that card would be. The
// device itself is opened only while the machine's program uses the UART,
// its input then watched by the poll loop.
class HostSerialPorts {
  public:
    // paths[0] for COM1, paths[1] for COM2; "" leaves the port out.
    HostSerialPorts(Machine& machine, PollEventLoop& events, std::array<std::string, 2> paths,
                    std::string lockDirectory = UucpLock::kDefaultDirectory);
    // A port still in use, or one that has dialled since its reset, gets
    // its hang-up here (see serial_exit).
    ~HostSerialPorts();
    HostSerialPorts(const HostSerialPorts&) = delete;
    HostSerialPorts& operator=(const HostSerialPorts&) = delete;

    // nullptr when the port's device could not be used.
    ComPort* port(int number) { return slots_[index(number)].port.get(); }
    SerialDevice* device(int number) { return slots_[index(number)].device.get(); }
    // Why the port's device cannot be used, found at start, when the
    // program last opened the port, or when the device went away while in
    // use; empty when it can.
    SerialProblem problem(int number) const;
    // "COM1 is /dev/ttyS0: Permission denied (add yourself to the dialout
    // group)" for the user's standard error; "" when the port is usable.
    // `variable` is the setting that names the device.
    std::string message(int number, const std::string& variable) const;

  private:
    static size_t index(int number) { return number == 2 ? 1 : 0; }
    struct Slot {
        std::string path;
        SerialProblem problem;  // found before the machine started
        std::unique_ptr<SerialDevice> device;
        std::unique_ptr<ComPort> port;
        int reader = 0;
    };
    void watch(Slot& slot, int fd);

    PollEventLoop& events_;
    std::array<Slot, 2> slots_;
};

}  // namespace pc
