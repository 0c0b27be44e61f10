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
        rig.host.advance(300 * kMicrosecond);
        EXPECT_EQ(rig.machine.now(), 5 * kMillisecond);
        {
            DeviceWork nested(rig.machine);
            rig.host.advance(100 * kMicrosecond);
        }
        EXPECT_EQ(rig.machine.now(), 5 * kMillisecond);
        {
            // An interrupt handler run from inside a register access.
            DeviceWorkPause handler(rig.machine);
            rig.host.advance(50 * kMicrosecond);
            EXPECT_EQ(rig.machine.now(), 5 * kMillisecond + 50 * kMicrosecond);
        }
        rig.host.advance(200 * kMicrosecond);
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

// A device that stalls longer than the lag may grow is not made up: the
// machine's time jumps past the rest, and it never runs backwards.
TEST(MachineClock, LongDeviceStallsAreNotMadeUp) {
    ClockRig rig;
    Nanos before = rig.machine.now();
    {
        DeviceWork work(rig.machine);
        rig.host.advance(MachineClock::kMaxLag + 30 * kMillisecond);
        EXPECT_EQ(rig.machine.now(), before);
    }
    EXPECT_EQ(rig.machine.now(), rig.host.now() - MachineClock::kMaxLag);
    // Further device work adds nothing beyond the bound.
    Nanos bounded = rig.machine.now();
    {
        DeviceWork work(rig.machine);
        rig.host.advance(kMillisecond);
    }
    EXPECT_EQ(rig.machine.now(), bounded + kMillisecond);
    // Woken early (input came first), the machine goes on from the host's time.
    rig.machine.wokeFor(rig.host.now() + kMillisecond);
    EXPECT_EQ(rig.machine.now(), rig.host.now());
}

}  // namespace
}  // namespace pc
