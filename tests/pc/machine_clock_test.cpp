#include "pc/clock.h"

#include <gtest/gtest.h>

#include "virtual/virtual_clock.h"

namespace pc {
namespace {

constexpr Nanos kMicrosecond = 1000;

struct ClockRig {
    ClockRig() { host.advanceTo(5 * kMillisecond); }
    VirtualClock host;
    MachineClock machine{host};
};

// Host time spent for the devices is not the machine's: its time stands
// still meanwhile, stays behind by as much afterwards, and is never ahead of
// the host's.
TEST(MachineClock, DeviceWorkHoldsTheMachinesTimeBack) {
    ClockRig rig;
    {
        DeviceWork work(rig.machine);
        rig.host.advance(100 * kMicrosecond);
        EXPECT_EQ(rig.machine.now(), 5 * kMillisecond);
        {
            DeviceWork nested(rig.machine);
            rig.host.advance(50 * kMicrosecond);
        }
        EXPECT_EQ(rig.machine.now(), 5 * kMillisecond);
        {
            // An interrupt handler run from inside a register access.
            DeviceWorkPause handler(rig.machine);
            rig.host.advance(50 * kMicrosecond);
            EXPECT_EQ(rig.machine.now(), 5 * kMillisecond + 50 * kMicrosecond);
        }
        rig.host.advance(100 * kMicrosecond);
        EXPECT_EQ(rig.machine.now(), 5 * kMillisecond + 50 * kMicrosecond);
    }
    rig.host.advance(kMillisecond);
    EXPECT_EQ(rig.machine.now(), 6 * kMillisecond + 50 * kMicrosecond);
    EXPECT_LE(rig.machine.now(), rig.host.now());

    // A sleep to a deadline makes the lag up: woken on time, the machine is
    // level with the host again.
    rig.machine.wokeFor(rig.host.now());
    EXPECT_EQ(rig.machine.now(), rig.host.now());
}

// A device's stall is held back only up to kMaxDeviceHold between two
// wake-ups: the machine's time moves on through the rest, and never back.
TEST(MachineClock, LongDeviceStallsAreNotMadeUp) {
    ClockRig rig;
    auto deviceWork = [&](Nanos takes) {
        DeviceWork work(rig.machine);
        Nanos before = rig.machine.now();
        rig.host.advance(takes);
        EXPECT_EQ(rig.machine.now(), before);
    };
    deviceWork(3 * kMillisecond);
    EXPECT_EQ(rig.machine.now(), rig.host.now() - MachineClock::kMaxDeviceHold);
    // Until the next wake-up, further device work is not held back.
    Nanos bounded = rig.machine.now();
    deviceWork(200 * kMicrosecond);
    EXPECT_EQ(rig.machine.now(), bounded + 200 * kMicrosecond);
    // Woken early (input came first), the machine goes on from the host's
    // time, and device work is held back again.
    rig.machine.wokeFor(rig.host.now() + kMillisecond);
    EXPECT_EQ(rig.machine.now(), rig.host.now());
    deviceWork(200 * kMicrosecond);
    EXPECT_EQ(rig.machine.now(), rig.host.now() - 200 * kMicrosecond);
    // A wake-up later than kMaxLag is made up to that bound only.
    Nanos deadline = rig.machine.now() + kMillisecond;
    rig.host.advanceTo(deadline + MachineClock::kMaxLag + 5 * kMillisecond);
    rig.machine.wokeFor(deadline);
    EXPECT_EQ(rig.machine.now(), rig.host.now() - MachineClock::kMaxLag);
}

}  // namespace
}  // namespace pc
