/*
 * Runs the speaker tone and the tick and microsecond waits on a simulated PC with virtual time.
 * Each test builds a fresh machine, makes the call, then compares the tones recorded, the time
 * that passed and the state left in the timer and in the low two bits of port 61h, which are the
 * timer gate and the speaker data. The last test swaps in an event loop that oversleeps, to show
 * that lateness does not add up over a run of short waits.
 */
#include <gtest/gtest.h>

#include "console/sound.h"
#include "console_rig.h"

namespace nuv {
namespace {

using testing::ConsoleRig;

// The system tick at its full divisor, about 54.9 ms. The LL suffix keeps the product, about
// 6.6e13, in 64 bits.
constexpr pc::Nanos kTickPeriod = 65536LL * pc::kSecond / pc::Pit::kInputHz;

// Starts the waits part-way through a tick period, as a program would.
void offTheTickEdge(ConsoleRig& rig) {
    // This leaves about 35 ms to the next tick, so a wait of n ticks lasts more than n - 1 periods
    // but less than n. Three ticks come to about 145 ms.
    rig.clock.advance(20 * pc::kMillisecond);
    rig.machine.service();
}

TEST(ConsoleSound, BelowThirtySevenHertzThereIsNoToneAndNoWait) {
    ConsoleRig rig;
    offTheTickEdge(rig);
    pc::Nanos start = rig.clock.now();
    Sound(rig.machine, 36, 2);
    EXPECT_TRUE(rig.speaker.tones().empty());
    EXPECT_EQ(rig.clock.now(), start);
    EXPECT_EQ(rig.machine.systemControl().value() & 0x03, 0);
    EXPECT_EQ(rig.machine.pit().mode2(), 3);
}

TEST(ConsoleSound, PlaysTheToneForTheTicksAndThenIsSilent) {
    ConsoleRig rig;
    offTheTickEdge(rig);
    Sound(rig.machine, 37, 2);
    ASSERT_EQ(rig.speaker.tones().size(), 1u);
    const auto& tone = rig.speaker.tones()[0];
    // Divisor 1190000 / 37 = 32162 on the real timer clock.
    EXPECT_NEAR(tone.hertz, static_cast<double>(pc::Pit::kInputHz) / 32162, 1e-6);
    EXPECT_GT(tone.duration(), kTickPeriod);
    EXPECT_LE(tone.duration(), 2 * kTickPeriod);
    EXPECT_EQ(rig.machine.systemControl().value() & 0x03, 0);
}

TEST(ConsoleSound, DurationZeroIsAClickAtMost) {
    ConsoleRig rig;
    Sound(rig.machine, 500, 0);
    // No tone at all also passes, since the loop then has nothing to check.
    for (const auto& tone : rig.speaker.tones()) EXPECT_EQ(tone.duration(), 0);
    EXPECT_EQ(rig.machine.systemControl().value() & 0x03, 0);
}

TEST(ConsoleSound, TheDivisorUsesTheRoundedTimerClock) {
    ConsoleRig rig;
    // 1190000 / 500 gives 2380, where the true clock would give 2386. The tolerance below is tight
    // enough to tell the two apart.
    Sound(rig.machine, 500, 1);
    ASSERT_EQ(rig.speaker.tones().size(), 1u);
    EXPECT_NEAR(rig.speaker.tones()[0].hertz, static_cast<double>(pc::Pit::kInputHz) / 2380, 1e-6);
}

TEST(ConsoleWaitTicks, NegativeCountsWaitAsLongAsPositiveOnes) {
    // The sign must not matter: -3 has to count three ticks, neither returning at once nor
    // wrapping to a huge unsigned count.
    for (int16_t count : {3, -3}) {
        SCOPED_TRACE(count);
        ConsoleRig rig;
        offTheTickEdge(rig);
        uint32_t ticks = rig.ticks();
        pc::Nanos start = rig.clock.now();
        WaitTicks(rig.machine, count);
        EXPECT_EQ(rig.ticks() - ticks, 3u);
        pc::Nanos waited = rig.clock.now() - start;
        EXPECT_GT(waited, 2 * kTickPeriod);
        EXPECT_LE(waited, 3 * kTickPeriod);
    }
}

TEST(ConsoleWaitTicks, ZeroReturnsAtOnce) {
    ConsoleRig rig;
    pc::Nanos start = rig.clock.now();
    WaitTicks(rig.machine, 0);
    EXPECT_EQ(rig.clock.now(), start);
}

pc::Nanos timeWaitMicroseconds(ConsoleRig& rig, uint16_t us) {
    pc::Nanos start = rig.clock.now();
    WaitMicroseconds(rig.machine, us);
    return rig.clock.now() - start;
}

TEST(ConsoleWaitMicroseconds, WaitsAboutTheTimeUpTo27500) {
    ConsoleRig rig;
    offTheTickEdge(rig);
    // 27500 us is 32738 counts of the timer, which really runs a little faster.
    pc::Nanos waited = timeWaitMicroseconds(rig, 27500);
    // One count lasts about 838 ns, so the 1000 ns tolerance allows an error of one count but not
    // two.
    EXPECT_NEAR(static_cast<double>(waited), 32739.0 * pc::kSecond / pc::Pit::kInputHz, 1000);
    EXPECT_NEAR(static_cast<double>(waited), 27.5e6, 0.005 * 27.5e6);

    EXPECT_NEAR(static_cast<double>(timeWaitMicroseconds(rig, 10000)), 10e6, 0.005 * 10e6);
    // Past 27500 the call takes no time at all; it is not cut down to the longest wait.
    EXPECT_EQ(timeWaitMicroseconds(rig, 27501), 0);
    EXPECT_EQ(timeWaitMicroseconds(rig, 65535), 0);
}

TEST(ConsoleWaitMicroseconds, PutsTheSystemTickBackToStandardAndLeavesTheGateOn) {
    ConsoleRig rig;
    // Control word 36h sets channel 0 to take its divisor low byte first, so E8h then 03h makes
    // 03E8h, or 1000.
    rig.machine.out(0x43, 0x36);
    rig.machine.out(0x40, 0xE8);
    rig.machine.out(0x40, 0x03);
    ASSERT_EQ(rig.machine.pit().channel0Divisor(), 1000u);
    rig.machine.out(0x61, 0x02);  // speaker data on, gate off

    WaitMicroseconds(rig.machine, 100);
    EXPECT_EQ(rig.machine.pit().channel0Divisor(), 0x10000u);
    EXPECT_EQ(rig.machine.systemControl().value() & 0x03, 0x03);
    EXPECT_TRUE(rig.machine.interruptsEnabled());

    uint32_t ticks = rig.ticks();
    // At divisor 65536 a second holds about 18.2 ticks; had 1000 stayed in force there would be
    // nearly 1200.
    rig.clock.advance(pc::kSecond);
    rig.machine.service();
    EXPECT_EQ(rig.ticks() - ticks, 18u);
}

// A host that wakes every sleep 1.5 ms late, as a loaded machine does.
class LateEventLoop : public pc::EventLoop {
  public:
    explicit LateEventLoop(pc::VirtualClock& clock) : clock_(clock) {}
    void waitUntil(pc::Nanos deadline, pc::WaitReason) override {
        // A deadline of kNever has no time to advance to, so the clock stays put.
        if (deadline != pc::kNever) clock_.advanceTo(deadline + 1500 * 1000);
    }

  private:
    pc::VirtualClock& clock_;
};

TEST(ConsoleSound, MicrosecondWaitsKeepTheirScheduleWhenTheHostWakesLate) {
    pc::VirtualClock clock;
    // The loop keeps a reference to the clock, so the clock must be declared first and outlive it.
    LateEventLoop events{clock};
    pc::RecordingSpeaker speaker;
    pc::CapturedOutput output;
    pc::Machine machine({clock, events, speaker, output}, {});
    pc::Bios bios{machine};
    pc::Nanos start = clock.now();
    // Ten characters of a modem command, 10 ms apart.
    for (int i = 0; i < 10; ++i) WaitMicroseconds(machine, 10000);
    // Ten waits of about 10 ms and one 1.5 ms lateness stay under 102 ms; lateness added up over
    // all ten would give about 115 ms.
    pc::Nanos elapsed = clock.now() - start;
    EXPECT_GE(elapsed, 100 * pc::kMillisecond);
    // Each late wake-up is made up by the next wait: one lateness in all,
    // not one per character.
    EXPECT_LT(elapsed, 102 * pc::kMillisecond);
}

}  // namespace
}  // namespace nuv
