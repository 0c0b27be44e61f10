/*
 * Drives a PC serial port by interrupts: callers put bytes into and take them from two ring
 * queues, while the UART's interrupt handler moves bytes between those queues and the hardware.
 * Calls enter through operator(), which picks the operation by its code and hands back a status in
 * the same argument. Reading, sending and closing need an open port; the toggles and counters also
 * work on a closed one. Handler and callers share the queues, their counts and the flow-control
 * flags, so read() turns interrupts off while it slips an XON into the transmit queue.
 */
#include "console/modem_port.h"

namespace nuv {

namespace {
// UART registers, as offsets from the port's base address.
constexpr uint16_t kData = 0;
constexpr uint16_t kInterruptEnable = 1;
constexpr uint16_t kInterruptId = 2;
constexpr uint16_t kLineControl = 3;
constexpr uint16_t kModemControl = 4;
constexpr uint16_t kLineStatus = 5;
constexpr uint16_t kModemStatus = 6;

constexpr uint8_t kDivisorLatch = 0x80;
// The modem status bit (0x08) is left out, so a change of DSR or CTS raises no interrupt;
// handshakeWait() polls those lines instead.
constexpr uint8_t kReceiveAndLineStatus = 0x05;       // interrupt enable
constexpr uint8_t kReceiveLineStatusTransmit = 0x07;  // the same and transmitter empty
constexpr uint8_t kTransmitEnable = 0x02;
// On a PC, OUT2 connects the UART's interrupt output to the interrupt controller, so without it
// the handler would not be called.
constexpr uint8_t kDtrRtsOut2 = 0x0B;  // modem control
constexpr uint8_t kOut2Only = 0x08;
constexpr uint8_t kDsr = 0x20;  // modem status
constexpr uint8_t kCts = 0x10;
constexpr uint8_t kHoldingEmpty = 0x20;  // line status

constexpr uint8_t kIdReceivedData = 4;
constexpr uint8_t kIdTransmitterEmpty = 2;
constexpr uint8_t kIdLineStatus = 6;
constexpr uint8_t kIdModemStatus = 0;

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;

constexpr pc::FarPtr kFirstSerialPort{0x0040, 0x0000};
constexpr pc::FarPtr kSecondSerialPort{0x0040, 0x0002};
}  // namespace

ModemPort::ModemPort(DosServices& dos, pc::FarPtr handlerAt)
    : m_(dos.machine()), dos_(dos), handlerAt_(handlerAt) {
    // The binding captures this, so the object must stay at one address until the destructor
    // unbinds it.
    m_.bindHandler(
        handlerAt_, [this](pc::Registers& regs) { interruptHandler(regs); },
        "modem port interrupt");
}

ModemPort::~ModemPort() {
    // Closing comes first because it takes handlerAt_ out of the interrupt vector; only then may
    // the code behind it be unbound.
    if (open_) close();
    m_.unbindHandler(handlerAt_);
}

// Port 2 uses IRQ 3 and every other number selects the first port on IRQ 4. The rest of the row
// follows from the IRQ: for IRQ 3 the vector is 8 + 3 = 0x0B, the mask bit 1 << 3 = 0x08, its
// complement 0xF7, and the end-of-interrupt command 0x60 + 3 = 0x63.
ModemPort::PortRow ModemPort::rowFor(int16_t portNumber) {
    if (portNumber == 2) return {0x2F8, 0x0B, 0x08, 0xF7, 0x63};
    return {0x3F8, 0x0C, 0x10, 0xEF, 0x64};
}

uint8_t ModemPort::lineControlFor(int16_t parityCode) {
    switch (parityCode) {
        case 1:
            return 0x0A;  // 7 data bits, odd parity, 1 stop bit
        case 2:
            return 0x1A;  // 7, even, 1
        case 3:
            return 0x2A;  // 7, mark, 1
        default:
            return 0x03;  // 8, none, 1
    }
}

void ModemPort::operator()(int16_t& operation, int16_t& data, int16_t& port, int16_t& speed,
                           int16_t& parity) {
    const int16_t code = operation;
    int16_t dataIn = data;
    const int16_t portIn = port;
    const int16_t speedIn = speed;
    const int16_t parityIn = parity;
    int16_t status = modem_status::kDone;

    switch (code) {
        case modem_op::kOpen:
            // The speed arrives in a signed 16-bit argument, and the cast recovers values above
            // 32767: -27136 becomes 38400.
            status = open(portIn, static_cast<uint16_t>(speedIn), parityIn);
            break;
        case modem_op::kRead:
            status = read(dataIn);
            // When read() fails it leaves dataIn alone, so the caller gets its own value back.
            data = dataIn;
            break;
        case modem_op::kSend:
            status = send(static_cast<uint8_t>(dataIn));
            break;
        case modem_op::kQueueCounts:
            data = receive_.count;
            port = transmit_.count;
            break;
        case modem_op::kErrorCounts:
            data = receiveOverflows_;
            port = transmitOverflows_;
            speed = lineStatusInterrupts_;
            parity = handshakeFaults_;
            break;
        case modem_op::kToggleXonXoff:
            // The three toggles return the new setting in data. Neither open() nor close() resets
            // them, so a choice made on a closed port holds for the next open.
            xonXoff_ = xonXoff_ ? 0 : 1;
            data = xonXoff_;
            break;
        case modem_op::kToggleDsrWait:
            waitDsr_ = waitDsr_ ? 0 : 1;
            data = waitDsr_;
            break;
        case modem_op::kToggleCtsWait:
            waitCts_ = waitCts_ ? 0 : 1;
            data = waitCts_;
            break;
        case modem_op::kClose:
            status = close();
            break;
        default:
            status = modem_status::kBadOperation;
            break;
    }
    operation = status;
}

int16_t ModemPort::open(int16_t portNumber, uint16_t lineSpeed, int16_t parityCode) {
    // Opening an open port again would keep our own handler as the vector to
    // restore; close it properly first.
    if (open_) close();

    PortRow row = rowFor(portNumber);
    receiveOverflows_ = 0;
    transmitOverflows_ = 0;
    lineStatusInterrupts_ = 0;
    handshakeFaults_ = 0;
    savedVector_ = dos_.getVector(row.vector);
    // The BIOS keeps the base addresses of the serial ports it found in these words. Either slot
    // will do, so a port at 0x2F8 is accepted even if it is listed first. On failure open_ stays
    // 0, and a port that was open before has already been closed.
    if (row.base != m_.peek16(kFirstSerialPort) && row.base != m_.peek16(kSecondSerialPort)) {
        return modem_status::kNotOpen;
    }

    row_ = row;
    portNumber_ = portNumber == 2 ? 2 : 1;
    dataPort_ = row.base + kData;
    interruptEnablePort_ = row.base + kInterruptEnable;
    interruptIdPort_ = row.base + kInterruptId;
    lineControlPort_ = row.base + kLineControl;
    modemControlPort_ = row.base + kModemControl;
    lineStatusPort_ = row.base + kLineStatus;
    modemStatusPort_ = row.base + kModemStatus;
    // The register addresses and row_ are filled in before the vector is hooked, because the
    // handler relies on them.
    dos_.setVector(row.vector, handlerAt_);
    open_ = 1;

    // Interrupts stay off while the queues are emptied and the UART is half programmed, so the
    // handler can't run on a mixed state.
    m_.cli();
    lineSpeed_ = lineSpeed;
    parityCode_ = static_cast<uint8_t>(parityCode);
    xoffSent_ = 0;
    xoffReceived_ = 0;
    transmit_.head = transmit_.tail = transmit_.count = 0;
    receive_.head = receive_.tail = receive_.count = 0;
    m_.out(modemControlPort_, 0);
    // These reads discard their values; they clear conditions left from earlier use that could
    // otherwise raise an interrupt as soon as they are enabled.
    m_.in(lineStatusPort_);
    m_.in(dataPort_);
    m_.in(modemStatusPort_);

    // 0 and 1 would not give a 16-bit divisor (0 would not give one at all).
    uint16_t speedForDivisor = lineSpeed_ < 2 ? kFallbackSpeed : lineSpeed_;
    uint16_t divisor = static_cast<uint16_t>(kUartRate / speedForDivisor);
    // While the divisor latch bit is set, offsets 0 and 1 hold the divisor's low and high bytes
    // instead of data and interrupt enable. At 1200 the divisor is 115200 / 1200 = 96, written as
    // 0x60 and 0. The line control write that follows clears the bit, and must come before
    // interrupts are enabled through offset 1.
    m_.out(lineControlPort_, kDivisorLatch);
    m_.out(dataPort_, static_cast<uint8_t>(divisor));
    m_.out(interruptEnablePort_, static_cast<uint8_t>(divisor >> 8));
    m_.out(lineControlPort_, lineControlFor(parityCode));

    m_.out(kPicMask, m_.in(kPicMask)&row_.picAndMask);
    m_.out(interruptEnablePort_, kReceiveAndLineStatus);
    m_.out(modemControlPort_, kDtrRtsOut2);
    m_.sti();
    return modem_status::kDone;
}

int16_t ModemPort::read(int16_t& data) {
    if (!open_) return modem_status::kNotOpen;
    if (receive_.count == 0) return modem_status::kNothingReceived;
    uint8_t byte = receive_.bytes[receive_.tail];
    // With a parity code set, only 7 bits are data: 0xC1 is returned as 0x41.
    if (parityCode_ != 0) byte &= 0x7F;
    advance(receive_.tail);
    --receive_.count;
    data = byte;

    // The gap between the two limits keeps XOFF and XON from alternating on every byte: XOFF is
    // queued when the count reaches 65, XON when reading brings it down to 11.
    if (xonXoff_ && xoffSent_ && receive_.count < kXonBelow) {
        xoffSent_ = 0;
        // The handler also moves the transmit queue's tail, so it must not run during the
        // insertion.
        m_.cli();
        priorityInsert(kXon);
        m_.sti();
    }
    // Lost bytes are reported with the next byte read, flow control or not.
    if (receiveOverflowFlag_) {
        // One report covers all losses since the last one; the byte in data is still valid, and
        // receiveOverflows_ keeps the total.
        receiveOverflowFlag_ = 0;
        return modem_status::kReceivedLost;
    }
    return modem_status::kDone;
}

int16_t ModemPort::send(uint8_t byte) {
    if (!open_) return modem_status::kNotOpen;
    if (transmit_.count >= kQueueSize) {
        ++transmitOverflows_;
        return modem_status::kTransmitFull;
    }
    // The byte is stored before the count goes up, so the handler does not see a count that
    // includes an unwritten slot.
    transmit_.bytes[transmit_.head] = byte;
    advance(transmit_.head);
    ++transmit_.count;
    // Enabling this interrupt while the holding register is empty raises it at once, which starts
    // the queue moving. If it is already on, the handler is still working through the queue.
    if (!transmitInterruptEnabled()) {
        m_.out(interruptEnablePort_, m_.in(interruptEnablePort_) | kTransmitEnable);
    }
    return modem_status::kDone;
}

int16_t ModemPort::close() {
    if (!open_) return modem_status::kNotOpen;
    // DTR and RTS drop, which makes the modem hang up; bytes still queued
    // are not sent.
    m_.out(modemControlPort_, kOut2Only);
    // The UART and the interrupt controller are silenced before the old vector returns, so the
    // previous handler gets no interrupt from this session.
    m_.out(interruptEnablePort_, 0);
    m_.out(kPicMask, m_.in(kPicMask) | row_.picMaskBit);
    dos_.setVector(row_.vector, savedVector_);
    open_ = 0;
    return modem_status::kDone;
}

bool ModemPort::transmitInterruptEnabled() {
    return m_.in(interruptEnablePort_)&kTransmitEnable;
}

void ModemPort::interruptHandler(pc::Registers&) {
    // The registers are left as they came; the C++ state needs no data segment.
    m_.out(kPicCommand, row_.endOfInterrupt);
    // The interrupt controller reacts to a rising edge, so a cause left pending would hold the
    // line high and block later interrupts. The loop therefore serves causes until the UART
    // reports none.
    for (;;) {
        switch (m_.in(interruptIdPort_)) {
            case kIdReceivedData:
                receiveByte();
                break;
            case kIdTransmitterEmpty:
                transmitterEmpty();
                break;
            case kIdLineStatus:
                m_.in(lineStatusPort_);
                ++lineStatusInterrupts_;
                break;
            case kIdModemStatus:
                m_.in(modemStatusPort_);
                break;
            default:
                return;  // nothing more pending
        }
    }
}

void ModemPort::receiveByte() {
    // Reading the data register clears the interrupt, so it is done even when the queue is full
    // and the byte is dropped.
    uint8_t byte = m_.in(dataPort_);
    if (xonXoff_) {
        // Bit 7 may carry parity, so 0x93 also counts as XOFF (0x13). Control bytes are still
        // queued and reach read().
        uint8_t plain = byte & 0x7F;
        if (plain == kXoff) xoffReceived_ = 1;
        if (plain == kXon) xoffReceived_ = 0;
    }
    if (receive_.count >= kQueueSize) {
        ++receiveOverflows_;
        receiveOverflowFlag_ = 1;
        return;
    }
    receive_.bytes[receive_.head] = byte;
    advance(receive_.head);
    ++receive_.count;
    // At 65 queued bytes, 63 slots remain for what the other side sends before it obeys the XOFF.
    if (xonXoff_ && !xoffSent_ && receive_.count > kXoffAbove) {
        priorityInsert(kXoff);
        xoffSent_ = 1;
    }
}

void ModemPort::transmitterEmpty() {
    if (xoffReceived_) {
        // Both sides have paused each other, and neither would go on. Both flags are cleared and
        // an XON goes to the front of the queue, to be sent just below.
        if (xoffSent_) {
            xoffSent_ = 0;
            xoffReceived_ = 0;
            priorityInsert(kXon);
        } else {
            m_.out(interruptEnablePort_, kReceiveAndLineStatus);
            return;
        }
    }
    if (transmit_.count == 0) {
        // Turning the transmit interrupt off when idle is what tells send() and priorityInsert()
        // that they must restart it.
        m_.out(interruptEnablePort_, kReceiveAndLineStatus);
        return;
    }
    // The byte goes out whatever the wait finds; a missing line only adds to the fault count.
    handshakeWait();
    m_.out(dataPort_, transmit_.bytes[transmit_.tail]);
    advance(transmit_.tail);
    --transmit_.count;
}

// Runs inside the interrupt handler, so each wait ends after 1000 reads. If DSR is missing, CTS is
// not tried: with both lines down, one byte costs 1000 reads and one fault.
void ModemPort::handshakeWait() {
    auto waitFor = [this](uint8_t line) {
        for (int i = 0; i < kHandshakeReads; ++i) {
            if (m_.in(modemStatusPort_)&line) return true;
        }
        return false;
    };
    m_.out(modemControlPort_, kDtrRtsOut2);
    bool dsrMissing = false;
    if (waitDsr_ && !waitFor(kDsr)) {
        ++handshakeFaults_;
        dsrMissing = true;
    }
    if (!dsrMissing && waitCts_ && !waitFor(kCts)) ++handshakeFaults_;
    if (!(m_.in(lineStatusPort_)&kHoldingEmpty)) ++handshakeFaults_;
}

// Puts a control byte ahead of all queued data by stepping the tail back, so it is the next byte
// sent. Callers must have interrupts off. In a full queue it replaces the byte that was next,
// which is counted as an overflow.
void ModemPort::priorityInsert(uint8_t control) {
    if (transmit_.count >= kQueueSize) {
        ++transmitOverflows_;
        transmit_.bytes[transmit_.tail] = control;
    } else {
        // Wraps the opposite way to advance(): from tail 0 the byte goes into slot 127.
        if (--transmit_.tail < 0) transmit_.tail = kQueueSize - 1;
        transmit_.bytes[transmit_.tail] = control;
        ++transmit_.count;
    }
    if (!transmitInterruptEnabled()) m_.out(interruptEnablePort_, kReceiveLineStatusTransmit);
}

}  // namespace nuv
