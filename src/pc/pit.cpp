/*
 * Computes the timer's counts from machine time instead of stepping them. Programming a channel
 * records its reload value and the input clock at which it started, and reads work out the current
 * count from the clocks elapsed since. Channel 0 also keeps the time of its next period edge,
 * which advanceTo uses to send the IRQ 0 requests that have come due. Channel 2 adds a gate that
 * pauses or restarts counting, and reports its changes through a callback.
 */
#include "pc/pit.h"

namespace pc {

// Rounds down to whole input clocks. The product is taken in 128 bits because it would outgrow 64
// bits after a few hours of machine time.
int64_t Pit::clocksAt(Nanos t) {
    return static_cast<int64_t>(static_cast<__int128>(t) * kInputHz / kSecond);
}

Nanos Pit::timeOfClock(int64_t clocks) {
    __int128 scaled = static_cast<__int128>(clocks) * kSecond;
    return static_cast<Nanos>((scaled + kInputHz - 1) / kInputHz);
}

void Pit::reset() {
    int64_t now = clocksAt(clock_.now());
    for (Channel& c : channels_) c = Channel{};
    for (int i = 0; i < 3; ++i) {
        channels_[i].loaded = true;
        channels_[i].startClock = now;
        // Channel 2 has a count but stays idle until a program loads one.
        channels_[i].counting = i != 2;
    }
    channels_[2].gate = false;
    setNextIrq0(now + channels_[0].reload);
}

// Clock and time must change together: advanceTo tests the time first, then steps by the clock.
void Pit::setNextIrq0(int64_t clock) {
    nextIrq0Clock_ = clock;
    nextIrq0Time_ = timeOfClock(clock);
}

// Adds the running stretch to the clocks banked by setGate2; with the gate off, the total stands
// still.
int64_t Pit::elapsedClocks(const Channel& c, int64_t nowClock) const {
    int64_t e = c.countedBefore;
    if (c.counting && c.gate) e += nowClock - c.startClock;
    return e;
}

uint16_t Pit::currentCount(const Channel& c, int64_t nowClock) const {
    if (!c.loaded) return 0;
    int64_t e = elapsedClocks(c, nowClock);
    int64_t reload = c.reload;
    if (c.mode == 0 || c.mode == 1 || c.mode == 4 || c.mode == 5) {
        // One-shot modes count down past zero and wrap on through FFFFh.
        return static_cast<uint16_t>((reload - e) & 0xFFFF);
    }
    if (c.mode == 3) {
        // Square wave: the count runs down by two, twice per period.
        int64_t phase = e % reload;
        int64_t half = reload / 2;
        // Both halves run through the same values: with reload 100, phases 10 and 60 both read 80.
        int64_t inHalf = phase < half ? phase : phase - half;
        return static_cast<uint16_t>((reload - 2 * inHalf) & 0xFFFF);
    }
    // Runs from reload down to 1 and then starts over; a reload of 65536 reads as 0 at the start
    // of a period.
    return static_cast<uint16_t>((reload - e % reload) & 0xFFFF);
}

void Pit::load(int index, uint32_t count) {
    Channel& c = channels_[index];
    // A written 0 means 65536, which also keeps the divisions by reload elsewhere from dividing by
    // zero.
    c.reload = count == 0 ? 0x10000 : count;
    c.loaded = true;
    int64_t now = clocksAt(clock_.now());
    c.startClock = now;
    c.countedBefore = 0;
    c.counting = true;
    if (index == 0) setNextIrq0(now + c.reload);
    if (index == 2 && outputs_.channel2Changed) outputs_.channel2Changed();
}

uint8_t Pit::readPort(uint16_t port) {
    if (port == kCommandPort) return 0xFF;
    int index = port - kChannel0Port;
    if (index == 1) return 0xFF;
    Channel& c = channels_[index];
    // A latched value wins over the live count until it has been read out in full.
    uint16_t value = c.latched ? c.latch : currentCount(c, clocksAt(clock_.now()));
    uint8_t result;
    if (c.access == 1) {
        result = static_cast<uint8_t>(value);
        c.latched = false;
    } else if (c.access == 2) {
        result = static_cast<uint8_t>(value >> 8);
        c.latched = false;
    } else {
        if (!c.readHigh) {
            result = static_cast<uint8_t>(value);
            c.readHigh = true;
            if (!c.latched) {
                // Reading a live count low-then-high: keep the value consistent.
                c.latch = value;
                c.latched = true;
            }
        } else {
            result = static_cast<uint8_t>(value >> 8);
            c.readHigh = false;
            c.latched = false;
        }
    }
    return result;
}

void Pit::writePort(uint16_t port, uint8_t value) {
    if (port == kCommandPort) {
        int index = value >> 6;
        if (index == 3 || index == 1) return;  // read-back (8254) and channel 1 unused
        Channel& c = channels_[index];
        int access = (value >> 4) & 3;
        if (access == 0) {
            // A second latch command before the first value is read changes nothing.
            if (!c.latched) {
                c.latch = currentCount(c, clocksAt(clock_.now()));
                c.latched = true;
                c.readHigh = false;
            }
            return;
        }
        c.access = access;
        c.mode = (value >> 1) & 7;
        // Modes 6 and 7 are aliases of 2 and 3.
        if (c.mode > 5) c.mode -= 4;
        c.writeHigh = false;
        c.readHigh = false;
        c.latched = false;
        // A new mode word stops the channel until its count is written.
        c.loaded = false;
        c.counting = false;
        c.countedBefore = 0;
        if (index == 2 && outputs_.channel2Changed) outputs_.channel2Changed();
        return;
    }
    int index = port - kChannel0Port;
    if (index == 1) return;
    Channel& c = channels_[index];
    if (c.access == 1) {
        load(index, value);
    } else if (c.access == 2) {
        load(index, static_cast<uint32_t>(value) << 8);
    } else if (!c.writeHigh) {
        // Nothing is loaded until the high byte arrives, so the channel carries on as it was.
        c.pendingLow = value;
        c.writeHigh = true;
    } else {
        c.writeHigh = false;
        load(index, c.pendingLow | (static_cast<uint32_t>(value) << 8));
    }
}

void Pit::advanceTo(Nanos now) {
    // Called at every touch of the machine: nothing to do before the next edge.
    if (now < nextIrq0Time_) return;
    const Channel& c0 = channels_[0];
    if (!c0.loaded || !c0.counting) return;
    int64_t clocks = clocksAt(now);
    // Each period edge is one IRQ 0 request; the machine decides what gets through.
    int64_t next = nextIrq0Clock_;
    // Catches up on every edge passed since the last call. With reload 1000, next edge 5000 and
    // clocks 7200, it requests IRQ 0 three times and leaves the next edge at 8000.
    while (next <= clocks) {
        next += c0.reload;
        if (outputs_.irq0) outputs_.irq0();
    }
    setNextIrq0(next);
}

Nanos Pit::nextEventTime() const {
    const Channel& c0 = channels_[0];
    if (!c0.loaded || !c0.counting) return kNever;
    return nextIrq0Time_;
}

Nanos Pit::irq0Time(uint64_t ticksAfterNext) const {
    // Years of ticks at the slowest rate; farther edges would overflow the time.
    constexpr uint64_t kReach = uint64_t{1} << 32;
    if (nextEventTime() == kNever || ticksAfterNext >= kReach) return kNever;
    return timeOfClock(nextIrq0Clock_ + static_cast<int64_t>(ticksAfterNext) * channels_[0].reload);
}

void Pit::setGate2(bool on) {
    Channel& c = channels_[2];
    if (c.gate == on) return;
    int64_t now = clocksAt(clock_.now());
    if (c.counting) {
        if (on) {
            if (c.mode == 0 || c.mode == 4) {
                c.startClock = now;  // counting resumes where it stopped
            } else {
                c.startClock = now;  // square and rate modes reload on a rising gate
                c.countedBefore = 0;
            }
        } else {
            // Banks the clocks counted so far, so the count freezes at its present value.
            c.countedBefore += now - c.startClock;
        }
    }
    // Set before the callback, so a listener querying the channel sees the new gate.
    c.gate = on;
    if (outputs_.channel2Changed) outputs_.channel2Changed();
}

bool Pit::output2() {
    const Channel& c = channels_[2];
    if (!c.loaded) return false;
    int64_t e = elapsedClocks(c, clocksAt(clock_.now()));
    if (c.mode == 0) return e >= c.reload;
    // An odd reload gives its extra clock to the high half: with 5, phases 0 to 2 are high and 3
    // to 4 low.
    if (c.mode == 3) return (e % c.reload) < (c.reload + 1) / 2;
    return true;
}

double Pit::channel2Frequency() const {
    const Channel& c = channels_[2];
    if (!c.loaded || !c.counting || c.mode != 3 || !c.gate) return 0;
    return static_cast<double>(kInputHz) / c.reload;
}

Nanos Pit::channel2NextCrossing() const {
    const Channel& c = channels_[2];
    if (!c.loaded || !c.counting || !c.gate) return kNever;
    int64_t now = clocksAt(clock_.now());
    int64_t e = elapsedClocks(c, now);
    if (c.mode == 0 || c.mode == 4) {
        // count = reload - e (mod 65536): bit 15 flips each time the low 15 bits wrap.
        int64_t value = (static_cast<int64_t>(c.reload) - e) & 0xFFFF;
        // From 0x8000 one clock reaches 0x7FFF, and from 0 one clock wraps to 0xFFFF; both flip
        // bit 15.
        int64_t toFlip = (value & 0x7FFF) + 1;
        return timeOfClock(now + toFlip);
    }
    // Other modes get the next input clock, the earliest the count can move, rather than a
    // computed crossing.
    return timeOfClock(now + 1);
}

}  // namespace pc
