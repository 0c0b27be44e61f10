#pragma once

#include <cstdint>
#include <functional>

#include "pc/clock.h"
#include "pc/io_bus.h"
#include "pc/timed_device.h"

namespace pc {

// The 8253/8254 programmable interval timer. Channel 0 drives IRQ 0; channel 2
// is gated by port 61h bit 0 and its output feeds the speaker. Counts are
// derived from machine time, so reading a count never costs a loop.
class Pit : public IoHandler, public TimedDevice {
  public:
    static constexpr int64_t kInputHz = 1'193'182;
    static constexpr uint16_t kChannel0Port = 0x40;
    static constexpr uint16_t kChannel2Port = 0x42;
    static constexpr uint16_t kCommandPort = 0x43;

    // Events the timer reports to whoever wires it up.
    struct Outputs {
        std::function<void()> irq0;             // a rising edge of channel 0's output
        std::function<void()> channel2Changed;  // mode, count or gate of channel 2 changed
    };

    explicit Pit(const Clock& clock) : clock_(clock) { reset(); }
    void setOutputs(Outputs outputs) { outputs_ = std::move(outputs); }
    void reset();

    uint8_t readPort(uint16_t port) override;
    void writePort(uint16_t port, uint8_t value) override;

    void advanceTo(Nanos now) override;
    Nanos nextEventTime() const override;
    // The machine time of channel 0's period edge `ticksAfterNext` edges after
    // the next one; kNever when it does not count or the edge is out of reach.
    Nanos irq0Time(uint64_t ticksAfterNext) const;

    // Channel 2, for port 61h and the speaker.
    void setGate2(bool on);
    bool gate2() const { return channels_[2].gate; }
    bool output2();
    int mode2() const { return channels_[2].mode; }
    // The square-wave frequency of channel 2 in mode 3, 0 when not counting.
    double channel2Frequency() const;
    // Channel 0's period in PIT input clocks.
    uint32_t channel0Divisor() const { return channels_[0].reload; }

    // The machine time of the next time channel 2's count crosses bit 15,
    // which is what a program polling the channel waits for; kNever if idle.
    Nanos channel2NextCrossing() const;

    static int64_t clocksAt(Nanos t);
    static Nanos timeOfClock(int64_t clocks);

  private:
    struct Channel {
        int mode = 3;
        int access = 3;  // 1 = low byte, 2 = high byte, 3 = low then high
        uint32_t reload = 0x10000;
        bool gate = true;
        bool loaded = false;  // a full count has been written
        bool writeHigh = false;
        uint8_t pendingLow = 0;
        bool readHigh = false;
        bool latched = false;
        uint16_t latch = 0;
        // Counting: clocks counted while the gate was on, from a known start.
        int64_t startClock = 0;     // input clock at which counting (re)started
        int64_t countedBefore = 0;  // clocks counted before the last gate-off
        bool counting = false;
    };

    int64_t elapsedClocks(const Channel& c, int64_t nowClock) const;
    uint16_t currentCount(const Channel& c, int64_t nowClock) const;
    void load(int index, uint32_t count);

    const Clock& clock_;
    Outputs outputs_;
    Channel channels_[3];
    void setNextIrq0(int64_t clock);

    int64_t nextIrq0Clock_ = 0;
    Nanos nextIrq0Time_ = 0;  // the machine time of that input clock
};

}  // namespace pc
