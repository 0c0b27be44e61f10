/*
 * Builds a device and a COM port for each path that passes the probe, and records the problem for
 * one that does not. The device reports its descriptor through the open observer, and watch keeps
 * the poll loop's reader in step with it.
 */
#include "host/host_serial_ports.h"
#include "host/poll_event_loop.h"

namespace pc {

HostSerialPorts::HostSerialPorts(Machine& machine, PollEventLoop& events,
                                 std::array<std::string, 2> paths, std::string lockDirectory)
    : events_(events) {
    for (size_t i = 0; i < 2; ++i) {
        Slot& slot = slots_[i];
        slot.path = paths[i];
        slot.problem = probeSerialDevice(slot.path, lockDirectory);
        if (slot.problem) continue;
        slot.device = std::make_unique<SerialDevice>(slot.path, lockDirectory, static_cast<int>(i));
        // Capturing the slot by reference works because slots_ is a fixed array and this object
        // cannot be copied.
        slot.device->setOpenObserver([this, &slot](int fd) { watch(slot, fd); });
        slot.port = std::make_unique<ComPort>(machine, static_cast<int>(i + 1), *slot.device);
    }
}

void HostSerialPorts::watch(Slot& slot, int fd) {
    // The old reader goes first, so a slot never has two; a negative descriptor then leaves it
    // with none.
    if (slot.reader) events_.removeReader(slot.reader);
    slot.reader = 0;
    if (fd < 0) return;
    SerialDevice* device = slot.device.get();
    slot.reader = events_.addReader(fd, [this, &slot, device] {
        // A pty whose other end has closed stays readable for ever.
        if (!device->readAvailable() && slot.reader) {
            // The poll loop runs a copy of the handler, so it can remove its own reader while
            // running.
            events_.removeReader(slot.reader);
            slot.reader = 0;
        }
    });
}

HostSerialPorts::~HostSerialPorts() {
    for (Slot& slot : slots_) {
        // What the UART still holds goes out as it would from a real card;
        // a port the program has let go of then closes, drained.
        if (slot.port) slot.port->uart().finishTransmitting();
        // The port was built on the device, so it is destroyed first.
        slot.port.reset();
        slot.device.reset();
        // A remaining reader's handler points to the destroyed device and must not run again.
        if (slot.reader) events_.removeReader(slot.reader);
        slot.reader = 0;
    }
}

SerialProblem HostSerialPorts::problem(int number) const {
    const Slot& slot = slots_[index(number)];
    if (slot.problem) return slot.problem;
    if (slot.device) return slot.device->problem();
    return {};
}

std::string HostSerialPorts::message(int number, const std::string& variable) const {
    SerialProblem found = problem(number);
    if (!found) return {};
    size_t i = index(number);
    // Named from the slot index, so any number other than 2 reads and reports COM1.
    std::string name = "COM" + std::to_string(i + 1);
    std::string reason = describeSerialProblem(found, slots_[i].path, variable);
    if (slots_[i].path.empty()) return name + " has no device: " + reason;
    return name + " is " + slots_[i].path + ": " + reason;
}

}  // namespace pc
