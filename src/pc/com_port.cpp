/*
 * Wires a UART into the machine as COM1 or COM2 and undoes this on destruction. Register accesses
 * reach the UART through the I/O bus, and its interrupt output drives the port's line on the PIC.
 * The serial port count in the equipment word is recounted from the BIOS data area on both
 * occasions.
 */
#include "pc/com_port.h"

#include "pc/bios/bios_data_area.h"

namespace pc {

namespace {
uint32_t dataAreaWord(int number) {
    return bda::linear(static_cast<uint16_t>(bda::kSerialPorts + 2 * (number - 1)));
}
}  // namespace

// A number other than 2 gives COM1. The base address goes into the data area before the recount,
// which reads it there.
ComPort::ComPort(Machine& machine, int number, SerialLine& line)
    : machine_(machine),
      number_(number == 2 ? 2 : 1),
      base_(number_ == 2 ? kCom2Base : kCom1Base),
      irq_(number_ == 2 ? kCom2Irq : kCom1Irq),
      uart_(machine.clock(), line) {
    uart_.setIrqOutput({
        .raise = [this] { machine_.pic().raise(irq_); },
        .lower = [this] { machine_.pic().lower(irq_); },
    });
    machine_.io().attach(base_, static_cast<uint16_t>(base_ + Uart8250::kRegisterCount - 1), uart_);
    machine_.addTimedDevice(uart_);
    machine_.memory().write16(dataAreaWord(number_), base_);
    updateEquipmentWord();
}

ComPort::~ComPort() {
    machine_.io().detach(uart_);
    machine_.removeTimedDevice(uart_);
    machine_.pic().lower(irq_);
    // Cleared just when it still holds this port's base, so another value written there since is
    // kept.
    if (machine_.memory().read16(dataAreaWord(number_)) == base_) {
        machine_.memory().write16(dataAreaWord(number_), 0);
    }
    updateEquipmentWord();
}

void ComPort::updateEquipmentWord() {
    Memory& memory = machine_.memory();
    uint16_t count = 0;
    for (int n = 1; n <= 4; ++n) {
        if (memory.read16(dataAreaWord(n)) != 0) ++count;
    }
    uint32_t at = bda::linear(bda::kEquipment);
    // The old count is masked out first; two ports then give 2 << 9 = 0400h.
    uint16_t word = memory.read16(at) & static_cast<uint16_t>(~kEquipmentSerialMask);
    memory.write16(at, static_cast<uint16_t>(word | (count << kEquipmentSerialShift)));
}

}  // namespace pc
