#pragma once

#include <cstdint>
#include <limits>

namespace pc {

// Machine time in nanoseconds since the machine was started.
using Nanos = int64_t;
constexpr Nanos kNever = std::numeric_limits<Nanos>::max();
constexpr Nanos kMillisecond = 1'000'000;
constexpr Nanos kSecond = 1'000'000'000;

// Local calendar time, as a PC's real-time clock and DOS report it.
struct WallTime {
    int year = 1980;  // full year
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
    int dayOfWeek = 0;  // 0 = Sunday
};

// The one time source of a machine: timer counts, tick interrupts and the
// date and time DOS reports all derive from it.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual Nanos now() const = 0;
    // The local calendar time at machine time t.
    virtual WallTime wallTimeAt(Nanos t) const = 0;
};

// The machine's time: the host clock, held back by what the machine did not
// spend itself, so that timed loops (the pacing of modem command bytes) keep
// their absolute schedule instead of stretching by the host's overheads.
// Held back, that is, after a late wake-up (the machine carries on from the
// deadline it slept for) and by the host work done for the devices: on a PC
// the UART and the video adapter do their jobs beside the CPU, so the time
// the host takes to answer a register access, to make a device's system
// calls or to draw video memory on the terminal is no time of the machine's.
// The host loop sleeps until the host clock reaches a machine deadline, so
// each wait makes up what the clock was held back by. Device work is held
// back by no more than kMaxDeviceHold between two wake-ups: what a longer
// job would make up on the next wait (opening a serial device before the
// first byte of a command) would shorten that wait below its length.
class MachineClock : public Clock {
  public:
    explicit MachineClock(const Clock& host) : host_(host) {}
    // During device work the machine's time stands where the work began.
    Nanos now() const override { return (deviceWork_ > 0 ? deviceWorkFrom_ : host_.now()) - lag_; }
    WallTime wallTimeAt(Nanos t) const override { return host_.wallTimeAt(t + lag_); }
    // After a sleep until `deadline` (as the host loop reads it): woken
    // late, the machine goes on from the deadline; woken early, from now.
    void wokeFor(Nanos deadline);
    // Around host work done for the devices (nested calls count once).
    void beginDeviceWork();
    void endDeviceWork();
    // Inside device work, for the machine's own code (an interrupt handler)
    // or a sleep: the time counts again until resumed. Returns the nesting
    // to resume.
    int pauseDeviceWork();
    void resumeDeviceWork(int nesting);

    // Longer stalls are not made up: the machine's time jumps past them.
    static constexpr Nanos kMaxLag = 20 * kMillisecond;
    static constexpr Nanos kMaxDeviceHold = kMillisecond / 2;

  private:
    const Clock& host_;
    Nanos lag_ = 0;
    int deviceWork_ = 0;
    Nanos deviceWorkFrom_ = 0;  // host time at which the outermost device work began
    Nanos deviceHeld_ = 0;      // held back for device work since the last wake-up
};

// Device work for the length of a scope (also when it ends by an exception).
class DeviceWork {
  public:
    explicit DeviceWork(MachineClock& clock) : clock_(clock) { clock_.beginDeviceWork(); }
    ~DeviceWork() { clock_.endDeviceWork(); }
    DeviceWork(const DeviceWork&) = delete;
    DeviceWork& operator=(const DeviceWork&) = delete;

  private:
    MachineClock& clock_;
};

// A pause in device work for the length of a scope.
class DeviceWorkPause {
  public:
    explicit DeviceWorkPause(MachineClock& clock)
        : clock_(clock), nesting_(clock.pauseDeviceWork()) {}
    ~DeviceWorkPause() { clock_.resumeDeviceWork(nesting_); }
    DeviceWorkPause(const DeviceWorkPause&) = delete;
    DeviceWorkPause& operator=(const DeviceWorkPause&) = delete;

  private:
    MachineClock& clock_;
    int nesting_;
};

// Calendar helpers shared by the clocks.
int64_t daysFromCivil(int year, int month, int day);
WallTime civilFromSeconds(int64_t secondsSince1970, int hundredths);

}  // namespace pc
