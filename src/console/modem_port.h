#pragma once

#include <array>
#include <cstdint>

#include "console/dos_services.h"
#include "pc/far_ptr.h"
#include "pc/machine.h"
#include "pc/registers.h"

namespace nuv {

// Operation codes of ModemPort.
namespace modem_op {
constexpr int16_t kOpen = 1;
constexpr int16_t kRead = 2;
constexpr int16_t kSend = 3;
constexpr int16_t kQueueCounts = 4;
constexpr int16_t kErrorCounts = 5;
constexpr int16_t kToggleXonXoff = 6;
constexpr int16_t kToggleDsrWait = 7;
constexpr int16_t kToggleCtsWait = 8;
constexpr int16_t kClose = 9;
}  // namespace modem_op

// Status codes ModemPort leaves in its first argument.
namespace modem_status {
constexpr int16_t kDone = 0;
constexpr int16_t kBadOperation = 1;
constexpr int16_t kNotOpen = 2;  // also: no such port at open
constexpr int16_t kNothingReceived = 5;
constexpr int16_t kReceivedLost = 6;
constexpr int16_t kTransmitFull = 7;
}  // namespace modem_status

// The interrupt-driven driver for the UART of the first or second serial
// port: 128-byte transmit and receive queues filled and drained by the
// port's interrupt handler, XON/XOFF flow control both ways, and a bounded
// wait for DSR and CTS before each byte goes out. One port at a time.
//
// The handler is code at handlerAt (in the program's code segment); it is
// hooked into the port's interrupt vector only while the port is open.
class ModemPort {
  public:
    static constexpr int kQueueSize = 128;
    // 50 x 2304 = 115200, the UART's clock over 16: divisor = 115200 / speed.
    static constexpr uint32_t kClockConstant = 0x0900;
    static constexpr uint32_t kUartRate = 50 * kClockConstant;
    // A speed whose divisor would not fit the UART (0 and 1) opens at this.
    static constexpr uint16_t kFallbackSpeed = 1200;
    static constexpr int kHandshakeReads = 1000;

    static constexpr uint8_t kXon = 0x11;
    static constexpr uint8_t kXoff = 0x13;
    static constexpr int16_t kXoffAbove = 64;  // receive count that asks the modem to pause
    static constexpr int16_t kXonBelow = 12;   // and that lets it go on again

    ModemPort(DosServices& dos, pc::FarPtr handlerAt);
    // An open port is closed first, so the vector never points at code that is gone.
    ~ModemPort();
    ModemPort(const ModemPort&) = delete;
    ModemPort& operator=(const ModemPort&) = delete;

    // The entry point: the five arguments are read at the start; the status
    // replaces the operation code at the end, results go where each
    // operation puts them.
    void operator()(int16_t& operation, int16_t& data, int16_t& port, int16_t& speed,
                    int16_t& parity);

    pc::FarPtr handlerAddress() const { return handlerAt_; }
    bool isOpen() const { return open_ != 0; }

  private:
    struct PortRow {
        uint16_t base;
        uint8_t vector;
        uint8_t picMaskBit;
        uint8_t picAndMask;
        uint8_t endOfInterrupt;
    };
    struct Queue {
        std::array<uint8_t, kQueueSize> bytes{};
        int16_t head = 0;
        int16_t tail = 0;
        int16_t count = 0;
    };
    static PortRow rowFor(int16_t portNumber);
    static uint8_t lineControlFor(int16_t parityCode);
    static void advance(int16_t& index) {
        if (++index > kQueueSize - 1) index = 0;
    }

    int16_t open(int16_t portNumber, uint16_t lineSpeed, int16_t parityCode);
    int16_t read(int16_t& data);
    int16_t send(uint8_t byte);
    int16_t close();
    void interruptHandler(pc::Registers& regs);
    void receiveByte();
    void transmitterEmpty();
    void handshakeWait();
    void priorityInsert(uint8_t control);
    bool transmitInterruptEnabled();

    pc::Machine& m_;
    DosServices& dos_;
    pc::FarPtr handlerAt_;

    uint8_t open_ = 0;
    uint8_t portNumber_ = 0;
    uint16_t lineSpeed_ = 0;
    uint8_t parityCode_ = 0;

    PortRow row_{};
    uint16_t dataPort_ = 0;
    uint16_t interruptEnablePort_ = 0;
    uint16_t interruptIdPort_ = 0;
    uint16_t lineControlPort_ = 0;
    uint16_t modemControlPort_ = 0;
    uint16_t lineStatusPort_ = 0;
    uint16_t modemStatusPort_ = 0;
    pc::FarPtr savedVector_{};

    Queue transmit_;
    Queue receive_;

    uint8_t xonXoff_ = 1;
    uint8_t waitDsr_ = 1;
    uint8_t waitCts_ = 1;
    uint8_t xoffSent_ = 0;
    uint8_t xoffReceived_ = 0;
    uint8_t receiveOverflowFlag_ = 0;

    int16_t receiveOverflows_ = 0;
    int16_t transmitOverflows_ = 0;
    int16_t lineStatusInterrupts_ = 0;
    int16_t handshakeFaults_ = 0;
};

}  // namespace nuv
