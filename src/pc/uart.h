#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "pc/clock.h"
#include "pc/io_bus.h"
#include "pc/serial_line.h"
#include "pc/timed_device.h"

namespace pc {

// The 8250/16450 UART of a PC serial port. A byte written to the holding
// register moves into the shift register as soon as that is free and takes
// one character time (start, data, parity and stop bits at 115200 / divisor
// bit/s) to go out, so holding-register-empty interrupts come when a real
// UART gives them. Bytes from the line land in the receive buffer register
// one character time apart; one that lands before the last was read
// overwrites it and sets the overrun bit. The interrupt output reaches the
// IRQ line only while OUT2 is set, as on a PC serial card.
class Uart8250 : public IoHandler, public TimedDevice {
  public:
    // Register offsets from the base address.
    static constexpr uint16_t kData = 0;             // RBR / THR; divisor low with DLAB
    static constexpr uint16_t kInterruptEnable = 1;  // divisor high with DLAB
    static constexpr uint16_t kInterruptId = 2;
    static constexpr uint16_t kLineControl = 3;
    static constexpr uint16_t kModemControl = 4;
    static constexpr uint16_t kLineStatus = 5;
    static constexpr uint16_t kModemStatus = 6;
    static constexpr uint16_t kScratch = 7;
    static constexpr uint16_t kRegisterCount = 8;

    // Interrupt enable bits.
    static constexpr uint8_t kIerReceivedData = 0x01;
    static constexpr uint8_t kIerTransmitterEmpty = 0x02;
    static constexpr uint8_t kIerLineStatus = 0x04;
    static constexpr uint8_t kIerModemStatus = 0x08;

    // Interrupt identification values, highest priority first.
    static constexpr uint8_t kIirLineStatus = 0x06;
    static constexpr uint8_t kIirReceivedData = 0x04;
    static constexpr uint8_t kIirTransmitterEmpty = 0x02;
    static constexpr uint8_t kIirModemStatus = 0x00;
    static constexpr uint8_t kIirNoInterrupt = 0x01;

    // Line control bits.
    static constexpr uint8_t kLcrWordLengthMask = 0x03;  // 0..3: 5..8 data bits
    static constexpr uint8_t kLcrTwoStopBits = 0x04;
    static constexpr uint8_t kLcrParityEnable = 0x08;
    static constexpr uint8_t kLcrEvenParity = 0x10;
    static constexpr uint8_t kLcrStickParity = 0x20;
    static constexpr uint8_t kLcrBreak = 0x40;
    static constexpr uint8_t kLcrDivisorLatch = 0x80;

    // Modem control bits.
    static constexpr uint8_t kMcrDtr = 0x01;
    static constexpr uint8_t kMcrRts = 0x02;
    static constexpr uint8_t kMcrOut1 = 0x04;
    static constexpr uint8_t kMcrOut2 = 0x08;
    static constexpr uint8_t kMcrLoopback = 0x10;

    // Line status bits.
    static constexpr uint8_t kLsrDataReady = 0x01;
    static constexpr uint8_t kLsrOverrun = 0x02;
    static constexpr uint8_t kLsrParityError = 0x04;
    static constexpr uint8_t kLsrFramingError = 0x08;
    static constexpr uint8_t kLsrBreak = 0x10;
    static constexpr uint8_t kLsrHoldingEmpty = 0x20;
    static constexpr uint8_t kLsrTransmitterEmpty = 0x40;
    static constexpr uint8_t kLsrErrors =
        kLsrOverrun | kLsrParityError | kLsrFramingError | kLsrBreak;

    // Modem status bits.
    static constexpr uint8_t kMsrDeltaCts = 0x01;
    static constexpr uint8_t kMsrDeltaDsr = 0x02;
    static constexpr uint8_t kMsrTrailingRi = 0x04;
    static constexpr uint8_t kMsrDeltaDcd = 0x08;
    static constexpr uint8_t kMsrCts = 0x10;
    static constexpr uint8_t kMsrDsr = 0x20;
    static constexpr uint8_t kMsrRi = 0x40;
    static constexpr uint8_t kMsrDcd = 0x80;
    static constexpr uint8_t kMsrDeltas = 0x0F;

    // The divisor is of the 1.8432 MHz crystal over 16.
    static constexpr uint32_t kBaseRate = 115200;
    // Bytes that have come in from the host side but not yet into the
    // receive register; more are lost, as a full host buffer loses them.
    static constexpr size_t kLineBufferLimit = 4096;
    // How often the status lines are sampled while modem-status interrupts
    // are enabled, for lines that do not report changes themselves. A
    // modem-status read asks the line at most this often too (a line that
    // reports its changes is asked at once): on a host device each asking is
    // a system call, and a driver's handshake wait reads the register a
    // thousand times a byte.
    static constexpr Nanos kLineSamplePeriod = 10 * kMillisecond;

    Uart8250(const Clock& clock, SerialLine& line);
    ~Uart8250() override;
    Uart8250(const Uart8250&) = delete;
    Uart8250& operator=(const Uart8250&) = delete;

    // The interrupt output as the IRQ line sees it (after the OUT2 gate).
    struct IrqOutput {
        std::function<void()> raise;  // rising edge
        std::function<void()> lower;  // falling edge
    };
    void setIrqOutput(IrqOutput output) { irq_ = std::move(output); }

    // The register decoding uses the low three address bits, so the UART
    // answers at any base address that is a multiple of eight.
    uint8_t readPort(uint16_t port) override;
    void writePort(uint16_t port, uint8_t value) override;

    void advanceTo(Nanos now) override;
    Nanos nextEventTime() const override;

    // Host side: a byte from the far end.
    void receive(uint8_t byte);

    // Hands the byte still in the holding register to the line at once, as
    // the UART would send it after the program has gone: for a machine
    // being switched off.
    void finishTransmitting();
    // A program uses the UART (see SerialLine::setInUse).
    bool inUse() const { return inUse_; }

    uint16_t divisor() const { return divisor_; }
    uint8_t lineControl() const { return lcr_; }
    uint8_t modemControl() const { return mcr_; }
    uint8_t interruptEnable() const { return ier_; }
    bool irqLevel() const { return irqLevel_; }
    // Start, data, parity and stop bits of one character, in machine time.
    Nanos characterTime() const;

  private:
    uint8_t identify() const;
    uint8_t readModemStatus();
    void sampleLines();
    ModemLines currentLines();
    void writeModemControl(uint8_t value);
    void writeLineControl(uint8_t value);
    void writeHoldingRegister(uint8_t value);
    void startShifting(uint8_t value, Nanos at);
    void finishShifting(Nanos at);
    void landReceivedByte(Nanos at);
    void applyLineSettings();
    void driveControlLines();
    void updateIrq();
    void updateUse();
    bool letGo() const { return ier_ == 0 && !(mcr_ & (kMcrDtr | kMcrRts)); }
    int dataBits() const { return 5 + (lcr_ & kLcrWordLengthMask); }
    uint8_t wordMask() const { return static_cast<uint8_t>((1u << dataBits()) - 1); }

    const Clock& clock_;
    SerialLine& line_;
    IrqOutput irq_;

    uint8_t rbr_ = 0;
    uint8_t thr_ = 0;
    uint8_t ier_ = 0;
    uint8_t lcr_ = 0x03;
    uint8_t mcr_ = 0;
    uint8_t lsr_ = kLsrHoldingEmpty | kLsrTransmitterEmpty;
    uint8_t msrDeltas_ = 0;
    ModemLines lines_;
    uint8_t scratch_ = 0;
    uint16_t divisor_ = 12;  // 9600 bit/s until a program sets its own
    bool holdingEmptyPending_ = false;
    bool irqLevel_ = false;
    bool inUse_ = false;
    // The program has enabled an interrupt or a control line since it began
    // using the UART; letting go of all of them again ends the use.
    bool engaged_ = false;

    // The shift register: busy until shiftDoneAt_.
    bool shifting_ = false;
    Nanos shiftDoneAt_ = kNever;

    // Bytes from the host side waiting to land in the receive register.
    std::deque<uint8_t> incoming_;
    Nanos nextLandingAt_ = kNever;
    Nanos receiverFreeAt_ = 0;

    Nanos nextSampleAt_ = kNever;
    // The lines as last sampled hold until then for modem-status reads.
    Nanos linesFreshUntil_ = 0;

    // What the line was last told, so that it hears only of changes.
    struct Applied {
        uint16_t divisor = 0;
        uint8_t format = 0xFF;
        friend bool operator==(const Applied&, const Applied&) = default;
    } applied_;
    int appliedControl_ = -1;
};

}  // namespace pc
