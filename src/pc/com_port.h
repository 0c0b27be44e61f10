#pragma once

#include <cstdint>

#include "pc/machine.h"
#include "pc/serial_line.h"
#include "pc/uart.h"

namespace pc {

// A serial port card in the machine: a UART decoding the port's eight
// addresses, its interrupt on the port's IRQ line, and the port's base
// address in the BIOS data area (so a program finds it as it finds a real
// one). Attach after the BIOS has set up the data area; the port leaves the
// bus, the timer list and the data area again when destroyed.
class ComPort {
  public:
    static constexpr uint16_t kCom1Base = 0x3F8;
    static constexpr uint16_t kCom2Base = 0x2F8;
    static constexpr int kCom1Irq = 4;
    static constexpr int kCom2Irq = 3;
    // Bits 9 to 11 of the equipment word: the number of serial ports.
    static constexpr uint16_t kEquipmentSerialShift = 9;
    static constexpr uint16_t kEquipmentSerialMask = 0x0E00;

    // number: 1 (COM1) or 2 (COM2).
    ComPort(Machine& machine, int number, SerialLine& line);
    ~ComPort();
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    int number() const { return number_; }
    uint16_t base() const { return base_; }
    int irq() const { return irq_; }
    Uart8250& uart() { return uart_; }

  private:
    void updateEquipmentWord();

    Machine& machine_;
    int number_;
    uint16_t base_;
    int irq_;
    Uart8250 uart_;
};

}  // namespace pc
