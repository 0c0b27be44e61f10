/*
 * Models the UART as state moved by port accesses, by bytes from the line and by time. A written
 * byte goes through thr_ and the shift register to the line, or in loopback to incoming_, where
 * bytes from the line also wait to land in rbr_. advanceTo plays the due events in order of time,
 * and nextEventTime tells when the next one falls. Port writes and advanceTo finish with
 * updateIrq, which turns the resulting state into edges on the interrupt output.
 */
#include "pc/uart.h"

#include <algorithm>

namespace pc {

Uart8250::Uart8250(const Clock& clock, SerialLine& line) : clock_(clock), line_(line) {
    // Both callbacks capture this, so the line has to outlive the UART, whose destructor takes
    // them back.
    line_.setReceiver([this](uint8_t byte) { receive(byte); });
    line_.setLinesChanged([this] {
        sampleLines();
        updateIrq();
    });
    // The baseline for later samples: a line that is already up at the start does not count as a
    // change.
    lines_ = currentLines();
    // applied_ and appliedControl_ start with values no real setting matches, so these two calls
    // do reach the line.
    applyLineSettings();
    driveControlLines();
}

Uart8250::~Uart8250() {
    line_.setReceiver({});
    line_.setLinesChanged({});
}

// With 8 data bits, no parity, one stop bit and divisor 12 this is 2 * 9 + 2 = 20 half bits, or 20
// * 12 / 230400 s, about 1.04 ms.
Nanos Uart8250::characterTime() const {
    int data = dataBits();
    bool parity = lcr_ & kLcrParityEnable;
    // Counted in half bits: five data bits with "two" stop bits send 1.5.
    int stopHalves = (lcr_ & kLcrTwoStopBits) ? (data == 5 ? 3 : 4) : 2;
    int64_t halfBits = 2 * (1 + data + (parity ? 1 : 0)) + stopHalves;
    int64_t div = divisor_ == 0 ? 0x10000 : divisor_;
    return halfBits * div * kSecond / (2 * int64_t{kBaseRate});
}

// The first match wins, which gives the priority. The other causes last as long as their status
// bits, but the transmitter needs a latch of its own: the holding register stays empty while idle
// and would interrupt without end.
uint8_t Uart8250::identify() const {
    if ((ier_ & kIerLineStatus) && (lsr_ & kLsrErrors)) return kIirLineStatus;
    if ((ier_ & kIerReceivedData) && (lsr_ & kLsrDataReady)) return kIirReceivedData;
    if ((ier_ & kIerTransmitterEmpty) && holdingEmptyPending_) return kIirTransmitterEmpty;
    if ((ier_ & kIerModemStatus) && msrDeltas_) return kIirModemStatus;
    return kIirNoInterrupt;
}

void Uart8250::updateIrq() {
    // OUT2 enables the card's IRQ driver; in loopback the pin is held off.
    bool level = identify() != kIirNoInterrupt && (mcr_ & kMcrOut2) && !(mcr_ & kMcrLoopback);
    // Only edges are passed on: a second cause that arrives while the output is high raises
    // nothing new.
    if (level == irqLevel_) return;
    irqLevel_ = level;
    if (level && irq_.raise) irq_.raise();
    if (!level && irq_.lower) irq_.lower();
}

uint8_t Uart8250::readPort(uint16_t port) {
    bool latch = lcr_ & kLcrDivisorLatch;
    switch (port & 7) {
        case kData: {
            if (latch) return static_cast<uint8_t>(divisor_);
            // Only the flag is cleared; rbr_ keeps its byte, so a second read returns the same
            // one.
            lsr_ &= static_cast<uint8_t>(~kLsrDataReady);
            updateIrq();
            return rbr_;
        }
        case kInterruptEnable:
            return latch ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
        case kInterruptId: {
            uint8_t id = identify();
            // Reading the identification clears a transmitter-empty interrupt
            // when that is what it reports.
            if (id == kIirTransmitterEmpty) holdingEmptyPending_ = false;
            updateIrq();
            return id;
        }
        case kLineControl:
            return lcr_;
        case kModemControl:
            return mcr_;
        case kLineStatus: {
            uint8_t value = lsr_;
            lsr_ &= static_cast<uint8_t>(~kLsrErrors);
            updateIrq();
            return value;
        }
        case kModemStatus:
            return readModemStatus();
        default:
            return scratch_;
    }
}

void Uart8250::writePort(uint16_t port, uint8_t value) {
    bool latch = lcr_ & kLcrDivisorLatch;
    switch (port & 7) {
        case kData:
            if (latch) {
                divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
            } else {
                writeHoldingRegister(value);
            }
            break;
        case kInterruptEnable:
            if (latch) {
                divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
            } else {
                uint8_t old = ier_;
                ier_ = value & 0x0F;
                // Enabling the transmitter interrupt while the holding
                // register is empty interrupts at once.
                if (!(old & kIerTransmitterEmpty) && (ier_ & kIerTransmitterEmpty) &&
                    (lsr_ & kLsrHoldingEmpty)) {
                    holdingEmptyPending_ = true;
                }
                nextSampleAt_ =
                    (ier_ & kIerModemStatus) ? clock_.now() + kLineSamplePeriod : kNever;
            }
            break;
        case kLineControl:
            writeLineControl(value);
            break;
        case kModemControl:
            writeModemControl(value);
            break;
        case kScratch:
            scratch_ = value;
            break;
        default:
            break;  // identification, line and modem status are read-only
    }
    // Runs after the register has changed, since letGo() looks at ier_ and mcr_. Any write begins
    // the use, even one to a read-only register.
    updateUse();
    updateIrq();
}

// The first write begins the use. It ends only after an interrupt enable, DTR or RTS has been on
// and all are off again, so a program that has so far set just the speed is not taken for one that
// has finished.
void Uart8250::updateUse() {
    if (!inUse_) {
        inUse_ = true;
        engaged_ = !letGo();
        line_.setInUse(true);
        return;
    }
    if (!letGo()) {
        engaged_ = true;
        return;
    }
    // What the transmitter holds still goes out first.
    if (!engaged_ || shifting_ || !(lsr_ & kLsrHoldingEmpty)) return;
    inUse_ = false;
    engaged_ = false;
    line_.setInUse(false);
}

void Uart8250::finishTransmitting() {
    // The byte in the shift register went to the line when its shifting began, so only the one in
    // thr_ is left to send.
    if (shifting_ && !(lsr_ & kLsrHoldingEmpty) && !(mcr_ & kMcrLoopback)) {
        line_.send(thr_ & wordMask(), clock_.now());
    }
    shifting_ = false;
    shiftDoneAt_ = kNever;
    lsr_ |= kLsrHoldingEmpty | kLsrTransmitterEmpty;
    if (inUse_) updateUse();
}

void Uart8250::writeHoldingRegister(uint8_t value) {
    // A byte still waiting here is overwritten and never sent.
    thr_ = value;
    lsr_ &= static_cast<uint8_t>(~(kLsrHoldingEmpty | kLsrTransmitterEmpty));
    holdingEmptyPending_ = false;
    // On an idle transmitter the byte moves on at once, which sets holding-empty and its pending
    // interrupt again.
    if (!shifting_) startShifting(thr_, clock_.now());
}

void Uart8250::startShifting(uint8_t value, Nanos at) {
    shifting_ = true;
    // Counted from the event's own time, not the clock, so back-to-back bytes keep their spacing
    // even when advanceTo is called late.
    shiftDoneAt_ = at + characterTime();
    lsr_ |= kLsrHoldingEmpty;
    lsr_ &= static_cast<uint8_t>(~kLsrTransmitterEmpty);
    holdingEmptyPending_ = true;
    uint8_t byte = value & wordMask();
    if (mcr_ & kMcrLoopback) {
        if (incoming_.size() < kLineBufferLimit) incoming_.push_back(byte);
        // A looped byte lands when its last bit is out. If a landing is already set,
        // landReceivedByte schedules the ones that follow.
        if (nextLandingAt_ == kNever) nextLandingAt_ = std::max(shiftDoneAt_, receiverFreeAt_);
    } else {
        line_.send(byte, at);
    }
}

void Uart8250::finishShifting(Nanos at) {
    if (!(lsr_ & kLsrHoldingEmpty)) {
        startShifting(thr_, at);
        return;
    }
    shifting_ = false;
    shiftDoneAt_ = kNever;
    lsr_ |= kLsrTransmitterEmpty;
    if (inUse_) updateUse();
}

void Uart8250::receive(uint8_t byte) {
    if (mcr_ & kMcrLoopback) return;  // the receiver listens to the transmitter only
    if (incoming_.size() >= kLineBufferLimit) return;
    incoming_.push_back(byte);
    // After a pause a byte is due at once; in a burst each waits for the one before. At 1.04 ms a
    // character, three bytes that come together land at 0, 1.04 and 2.08 ms.
    if (nextLandingAt_ == kNever) nextLandingAt_ = std::max(clock_.now(), receiverFreeAt_);
}

void Uart8250::landReceivedByte(Nanos at) {
    // Needs a waiting byte: nextLandingAt_ is kNever whenever incoming_ is empty, which keeps
    // advanceTo from calling this then.
    uint8_t byte = incoming_.front();
    incoming_.pop_front();
    if (lsr_ & kLsrDataReady) lsr_ |= kLsrOverrun;
    rbr_ = byte & wordMask();
    lsr_ |= kLsrDataReady;
    receiverFreeAt_ = at + characterTime();
    nextLandingAt_ = incoming_.empty() ? kNever : receiverFreeAt_;
}

void Uart8250::advanceTo(Nanos now) {
    // Handling one event can schedule another that is also due, so the earliest is chosen afresh
    // each round; on a tie the transmitter goes first.
    for (;;) {
        Nanos next = std::min(shiftDoneAt_, nextLandingAt_);
        if (next > now) break;
        if (next == shiftDoneAt_) {
            finishShifting(next);
        } else {
            landReceivedByte(next);
        }
    }
    if (nextSampleAt_ <= now) {
        sampleLines();
        // Counted from now, so a late call samples once and does not catch up on missed periods.
        nextSampleAt_ = now + kLineSamplePeriod;
    }
    updateIrq();
}

Nanos Uart8250::nextEventTime() const {
    return std::min({shiftDoneAt_, nextLandingAt_, nextSampleAt_});
}

ModemLines Uart8250::currentLines() {
    if (mcr_ & kMcrLoopback) {
        // Loopback wires the control outputs back to the status inputs.
        return {.dsr = bool(mcr_ & kMcrDtr),
                .cts = bool(mcr_ & kMcrRts),
                .dcd = bool(mcr_ & kMcrOut2),
                .ri = bool(mcr_ & kMcrOut1)};
    }
    return line_.modemStatus();
}

// Changes add up in msrDeltas_ until the status is read. Ring counts only when it goes off. The
// interrupt output is left to the callers.
void Uart8250::sampleLines() {
    linesFreshUntil_ = clock_.now() + kLineSamplePeriod;
    ModemLines now = currentLines();
    if (now.cts != lines_.cts) msrDeltas_ |= kMsrDeltaCts;
    if (now.dsr != lines_.dsr) msrDeltas_ |= kMsrDeltaDsr;
    if (lines_.ri && !now.ri) msrDeltas_ |= kMsrTrailingRi;
    if (now.dcd != lines_.dcd) msrDeltas_ |= kMsrDeltaDcd;
    lines_ = now;
}

uint8_t Uart8250::readModemStatus() {
    // While the last sample is fresh the answer comes from lines_. Loopback samples each time, as
    // it does not have to ask the line.
    if ((mcr_ & kMcrLoopback) || clock_.now() >= linesFreshUntil_) sampleLines();
    uint8_t value = msrDeltas_;
    if (lines_.cts) value |= kMsrCts;
    if (lines_.dsr) value |= kMsrDsr;
    if (lines_.ri) value |= kMsrRi;
    if (lines_.dcd) value |= kMsrDcd;
    msrDeltas_ = 0;
    updateIrq();
    return value;
}

void Uart8250::writeModemControl(uint8_t value) {
    uint8_t old = mcr_;
    mcr_ = value & 0x1F;
    driveControlLines();
    // Entering or leaving loopback changes where the lines come from, and inside it each write may
    // move them: setting RTS turns CTS on and records its delta.
    if ((old ^ mcr_) & kMcrLoopback || (mcr_ & kMcrLoopback)) sampleLines();
}

void Uart8250::driveControlLines() {
    // In loopback the control outputs to the connector are held off.
    bool loop = mcr_ & kMcrLoopback;
    bool dtr = !loop && (mcr_ & kMcrDtr);
    bool rts = !loop && (mcr_ & kMcrRts);
    int control = (dtr ? 1 : 0) | (rts ? 2 : 0);
    if (control == appliedControl_) return;
    appliedControl_ = control;
    line_.setModemControl(dtr, rts);
}

void Uart8250::writeLineControl(uint8_t value) {
    lcr_ = value;
    // The divisor is written in two halves with the latch open; the line
    // takes the new format once the latch is closed again.
    if (!(lcr_ & kLcrDivisorLatch)) applyLineSettings();
}

void Uart8250::applyLineSettings() {
    // The mask drops the break and latch bits, so a change in those alone does not set the line
    // again.
    Applied now{divisor_, static_cast<uint8_t>(lcr_ & 0x3F)};
    if (now == applied_) return;
    applied_ = now;
    Parity parity = Parity::None;
    if (lcr_ & kLcrParityEnable) {
        bool even = lcr_ & kLcrEvenParity;
        if (lcr_ & kLcrStickParity) {
            parity = even ? Parity::Space : Parity::Mark;
        } else {
            parity = even ? Parity::Even : Parity::Odd;
        }
    }
    // Zero counts as 65536, as in characterTime. The double keeps fractional rates: divisor 7
    // gives about 16457.14 bit/s.
    double div = divisor_ == 0 ? 65536.0 : divisor_;
    line_.setLine(kBaseRate / div, dataBits(), parity, (lcr_ & kLcrTwoStopBits) ? 2 : 1);
}

}  // namespace pc
