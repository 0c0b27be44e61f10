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

// The machine's time: the host clock, held back after a late wake-up so that
// the machine carries on from the deadline it slept for. Timed loops (the
// pacing of modem command bytes) then keep their absolute schedule: a late
// wake-up is made up on the next wait instead of stretching every wait after it.
class MachineClock : public Clock {
  public:
    explicit MachineClock(const Clock& host) : host_(host) {}
    Nanos now() const override { return host_.now() - lag_; }
    WallTime wallTimeAt(Nanos t) const override { return host_.wallTimeAt(t + lag_); }
    // After a sleep until `deadline` (as the host loop reads it): woken
    // late, the machine goes on from the deadline; woken early, from now.
    void wokeFor(Nanos deadline);

    // Longer stalls are not made up: the machine's time jumps past them.
    static constexpr Nanos kMaxLag = 20 * kMillisecond;

  private:
    const Clock& host_;
    Nanos lag_ = 0;
};

// Calendar helpers shared by the clocks.
int64_t daysFromCivil(int year, int month, int day);
WallTime civilFromSeconds(int64_t secondsSince1970, int hundredths);

}  // namespace pc
