#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/bios/bios_data_area.h"
#include "pc/keyboard_controller.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "support/bios_machine.h"
#include "virtual/captured_output.h"
#include "virtual/recording_speaker.h"
#include "virtual/scripted_keyboard.h"

namespace pc {
namespace {

struct Rig : nuvtest::BiosMachine {
    Rig() : BiosMachine(WallTime{2026, 12, 20, 0, 0, 0, 0, 0}) {}
};

TEST(Machine, VectorHookAndChain) {
    Rig rig;
    Machine& m = rig.machine;
    std::vector<std::string> calls;
    m.bindHandler({0x1234, 0}, [&](Registers& r) {
        calls.push_back("first");
        r.ax = 1;
    });
    m.setVector(0x60, {0x1234, 0});
    FarPtr previous = m.vector(0x60);
    m.bindHandler({0x1234, 0x10}, [&](Registers& r) {
        calls.push_back("hook");
        m.callAsInterrupt(previous, r);
        r.ax += 1;
    });
    m.setVector(0x60, {0x1234, 0x10});
    Registers r;
    m.interrupt(0x60, r);
    EXPECT_EQ(r.ax, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"hook", "first"}));
    m.setVector(0x60, previous);
    EXPECT_EQ(m.vector(0x60), (FarPtr{0x1234, 0}));
}

// Memory notices every kind of write by itself, page by page; reads leave it be.
TEST(Memory, EveryWriteMovesTheGenerationOfItsPage) {
    struct Case {
        const char* what;
        std::function<void(Memory&)> write;
        uint32_t page;  // linear address in the written page
    };
    const uint8_t bytes[3] = {1, 2, 3};
    const Case cases[] = {
        {"write8", [](Memory& m) { m.write8(0xB8000, 'A'); }, 0xB8000},
        {"write16",
         [](Memory& m) {
             m.write16(FarPtr{0xB800, 2}, 0x0741);
         },
         0xB8000},
        {"write32", [](Memory& m) { m.write32(0x46C, 7); }, 0x0},
        {"writeBlock", [&](Memory& m) { m.writeBlock(0x20000, bytes); }, 0x20000},
        {"fill", [](Memory& m) { m.fill(0x30000, 16, 0); }, 0x30000},
        {"writeAsciiz", [](Memory& m) { m.writeAsciiz(0x40000, "NUV"); }, 0x40000},
    };
    for (const Case& c : cases) {
        Memory memory;
        uint64_t before = memory.writeGeneration();
        uint8_t out[3];
        memory.readBlock(c.page, out);
        (void)memory.read32(c.page);
        EXPECT_EQ(memory.writeGeneration(), before) << c.what;
        c.write(memory);
        EXPECT_GT(memory.writeGeneration(), before) << c.what;
        EXPECT_TRUE(memory.writtenSince(before, c.page, 1)) << c.what;
        EXPECT_FALSE(memory.writtenSince(before, 0x90000, 0x1000)) << c.what;
    }
}

TEST(Memory, BlockWritesStampEveryPageTheyCover) {
    Memory memory;
    std::vector<uint8_t> block(Memory::kPageSize + 2, 0xAA);
    memory.writeBlock(2 * Memory::kPageSize - 1, block);
    for (uint32_t page : {1u, 2u, 3u}) {
        EXPECT_TRUE(memory.writtenSince(0, page * Memory::kPageSize, 1)) << page;
    }
    EXPECT_FALSE(memory.writtenSince(0, 0, Memory::kPageSize));
    EXPECT_FALSE(memory.writtenSince(0, 4 * Memory::kPageSize, 1));
}

// A device that writes memory without telling anyone (here the test, as a
// DMA-like writer would) still moves the renderer's counter and keeps the
// machine from sleeping at the next poll.
TEST(Machine, NoticesWritesToMemoryByItself) {
    Rig rig;
    Machine& m = rig.machine;
    uint64_t before = m.memoryWrites();
    m.memory().write8(0xB8000, 'X');
    EXPECT_NE(m.memoryWrites(), before);

    auto pollsBeforeSleep = [&](bool writeEachTime) {
        Nanos start = rig.clock.now();
        int polls = 0;
        while (rig.clock.now() == start && polls < 100) {
            if (writeEachTime) m.memory().write8(0xB8000, static_cast<uint8_t>(polls));
            m.idlePoll(WaitReason::Time);
            ++polls;
        }
        return polls;
    };
    EXPECT_EQ(pollsBeforeSleep(false), Machine::kIdleStreakBeforeWait);
    EXPECT_EQ(pollsBeforeSleep(true), 100);
}

// A console created from an idle observer draws its first frame in the same
// wait, not one timer tick later.
TEST(Machine, ObserverAddedWhileObserversRunRunsBeforeTheSleep) {
    Rig rig;
    Machine& m = rig.machine;
    std::vector<std::string> calls;
    int added = 0;
    int first = m.addIdleObserver([&] {
        calls.push_back("first");
        if (added == 0) {
            added = m.addIdleObserver([&] { calls.push_back("added"); });
        }
    });
    int doomed = 0;
    m.addIdleObserver([&] {
        calls.push_back("remover");
        m.removeIdleObserver(doomed);
    });
    doomed = m.addIdleObserver([&] { calls.push_back("doomed"); });
    m.waitForEvent(WaitReason::Time);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "remover", "added"}));
    m.removeIdleObserver(first);
}

// A program that waits ten seconds for a key and then reads the tick count,
// on a machine whose event loop counts how often the machine slept.
struct IdleStretch {
    uint32_t ticks = 0;
    uint8_t midnightFlag = 0;
    int sleeps = 0;
};

struct CountingLoop : EventLoop {
    explicit CountingLoop(VirtualClock& clock) : inner(clock) {}
    void waitUntil(Nanos deadline, WaitReason reason) override {
        ++sleeps;
        inner.waitUntil(deadline, reason);
    }
    VirtualEventLoop inner;
    int sleeps = 0;
};

IdleStretch RunIdleStretch(WallTime start, bool hookUserTick) {
    VirtualClock clock(start);
    CountingLoop events(clock);
    RecordingSpeaker speaker;
    CapturedOutput output;
    Machine m({clock, events, speaker, output}, {});
    Bios bios(m);
    ScriptedKeyboard keys(m.keyboard());
    events.inner.addInput(&keys);
    int userTicks = 0;
    if (hookUserTick) {
        m.bindHandler({0x2000, 0}, [&](Registers&) { ++userTicks; });
        m.setVector(0x1C, {0x2000, 0});
    }
    keys.wait(10 * kSecond).press("a");
    Registers r;
    r.setAh(0x00);
    m.interrupt(0x16, r);
    IdleStretch result;
    result.ticks = m.peek32({bda::kSegment, bda::kTickCount});
    result.midnightFlag = m.peek8({bda::kSegment, bda::kMidnightFlag});
    result.sleeps = events.sleeps;
    if (hookUserTick) {
        EXPECT_GT(userTicks, 180);
    }
    return result;
}

// While only the BIOS counts ticks, an idle machine sleeps through them and
// counts them on waking: the count read afterwards is the one a machine
// that took every tick shows, midnight included.
TEST(Machine, IdleStretchSleepsThroughQuietTicksAndCountsThem) {
    for (WallTime start :
         {WallTime{2026, 12, 20, 10, 0, 0, 0, 0}, WallTime{2026, 12, 20, 23, 59, 55, 0, 0}}) {
        SCOPED_TRACE(start.hour);
        IdleStretch quiet = RunIdleStretch(start, false);
        IdleStretch hooked = RunIdleStretch(start, true);
        EXPECT_EQ(quiet.ticks, hooked.ticks);
        EXPECT_EQ(quiet.midnightFlag, hooked.midnightFlag);
        EXPECT_EQ(hooked.midnightFlag, start.hour == 23 ? 1 : 0);
        EXPECT_LE(quiet.sleeps, 3);
        EXPECT_GT(hooked.sleeps, 180);
    }
}

// A user-tick hook in the manner of a clock: every 18th tick it writes the
// next step into the screen's first cell. A program reads keys typed over
// some five seconds and, with each, the tick count and the hook's counter.
struct SteppingRun {
    struct Screen {
        Nanos at;
        uint16_t cell;
        bool operator==(const Screen&) const = default;
    };
    struct Key {
        Nanos at;
        uint16_t word;
        uint32_t ticks;
        uint8_t midnightFlag;
        int countdown;
        bool operator==(const Key&) const = default;
    };
    std::vector<Screen> screens;  // each new first cell, when the idle machine showed it
    std::vector<Key> keys;
    int sleeps = 0;
};

enum class Stepping {
    Forecast,             // the hook forecasts its quiet ticks
    EveryTick,            // the same hook without a forecast
    ForecastBehindTimer,  // forecasts, with a hook of someone else's on 08h
};

SteppingRun RunSteppingHook(WallTime start, Stepping stepping) {
    VirtualClock clock(start);
    CountingLoop events(clock);
    RecordingSpeaker speaker;
    CapturedOutput output;
    Machine m({clock, events, speaker, output}, {});
    Bios bios(m);
    ScriptedKeyboard keys(m.keyboard());
    events.inner.addInput(&keys);

    int countdown = 18;
    uint8_t steps = 0;
    InterruptHandler hook = [&](Registers&) {
        if (--countdown != 0) return;
        countdown = 18;
        m.poke16({0xB800, 0}, static_cast<uint16_t>(0x0700 | ++steps));
    };
    constexpr FarPtr kHook{0x2000, 0};
    if (stepping != Stepping::EveryTick) {
        m.bindTickHook(
            kHook, hook,
            {.quietTicksAhead = [&]() -> uint64_t { return countdown - 1; },
             .applyTicks = [&](uint64_t ticks) { countdown -= static_cast<int>(ticks); }});
    } else {
        m.bindHandler(kHook, hook);
    }
    m.setVector(0x1C, kHook);
    if (stepping == Stepping::ForecastBehindTimer) {
        // Code that is not ours on 08h, passing each tick on to the BIOS.
        constexpr FarPtr kTimerHook{0x2100, 0};
        m.bindHandler(kTimerHook, [&](Registers& r) { m.jumpTo(Bios::kTimerEntry, r); });
        m.setVector(0x08, kTimerHook);
    }

    SteppingRun run;
    m.addIdleObserver([&] {
        uint16_t cell = m.memory().read16(0xB8000);
        if (run.screens.empty() || run.screens.back().cell != cell) {
            run.screens.push_back({m.now(), cell});
        }
    });
    // Keys between steps, two in quick succession, and idle seconds (past midnight).
    keys.wait(300 * kMillisecond).press("a").wait(740 * kMillisecond).press("b");
    keys.wait(1 * kMillisecond).press("c").wait(1600 * kMillisecond).press("d");
    keys.wait(2200 * kMillisecond);
    try {
        for (;;) {
            Registers r;
            r.setAh(0x00);
            m.interrupt(0x16, r);
            run.keys.push_back({m.now(), r.ax, m.peek32({bda::kSegment, bda::kTickCount}),
                                m.peek8({bda::kSegment, bda::kMidnightFlag}), countdown});
        }
    } catch (const InputExhausted&) {
    }
    run.sleeps = events.sleeps;
    return run;
}

// A hook that forecasts its quiet ticks lets the idle machine sleep from one
// step to the next, yet every screen comes at the same virtual time as when
// each tick wakes the machine, and each key read sees the same tick count,
// midnight flag and hook counter. Code of someone else's on 08h gets every tick.
TEST(Machine, SleepsThroughTheQuietTicksOfAForecastingHook) {
    for (WallTime start :
         {WallTime{2026, 12, 20, 10, 0, 0, 0, 0}, WallTime{2026, 12, 20, 23, 59, 58, 0, 0}}) {
        SCOPED_TRACE(start.hour);
        SteppingRun quiet = RunSteppingHook(start, Stepping::Forecast);
        SteppingRun everyTick = RunSteppingHook(start, Stepping::EveryTick);
        SteppingRun behindTimer = RunSteppingHook(start, Stepping::ForecastBehindTimer);
        EXPECT_EQ(quiet.screens, everyTick.screens);
        EXPECT_EQ(quiet.keys, everyTick.keys);
        EXPECT_EQ(behindTimer.screens, everyTick.screens);
        EXPECT_EQ(behindTimer.keys, everyTick.keys);
        ASSERT_EQ(quiet.keys.size(), 4u);
        EXPECT_EQ(quiet.keys.back().midnightFlag, start.hour == 23 ? 1 : 0);
        EXPECT_GE(quiet.screens.size(), 5u);
        EXPECT_GT(everyTick.sleeps, 90);
        EXPECT_GT(behindTimer.sleeps, 90);
        EXPECT_LE(quiet.sleeps, 20);
    }
}

TEST(Machine, TimerTicksAdvanceTheTickCountAndCallTheUserTick) {
    Rig rig;
    Machine& m = rig.machine;
    int userTicks = 0;
    m.bindHandler({0x2000, 0}, [&](Registers&) { ++userTicks; });
    m.setVector(0x1C, {0x2000, 0});
    uint32_t start = m.peek32({bda::kSegment, bda::kTickCount});
    rig.clock.advance(kSecond);
    m.service();
    uint32_t after = m.memory().read32(bda::linear(bda::kTickCount));
    EXPECT_EQ(after - start, 18u);
    EXPECT_EQ(userTicks, 18);
}

TEST(Machine, TickCountWrapsAtMidnight) {
    Rig rig;
    Machine& m = rig.machine;
    m.memory().write32(bda::linear(bda::kTickCount), bda::kTicksPerDay - 1);
    rig.clock.advance(60 * kMillisecond);
    m.service();
    EXPECT_EQ(m.memory().read32(bda::linear(bda::kTickCount)), 0u);
    EXPECT_EQ(m.memory().read8(bda::linear(bda::kMidnightFlag)), 1);
}

TEST(Machine, MaskedIrqWaitsUntilUnmasked) {
    Rig rig;
    Machine& m = rig.machine;
    int keyboardIrqs = 0;
    m.bindHandler({0x2000, 0}, [&](Registers&) {
        ++keyboardIrqs;
        m.in(0x60);
        m.out(0x20, 0x20);
    });
    m.setVector(0x09, {0x2000, 0});
    m.out(0x21, 0x02);
    uint8_t make[] = {0x1E};
    m.keyboard().enqueue(make);
    m.service();
    EXPECT_EQ(keyboardIrqs, 0);
    m.out(0x21, 0x00);
    EXPECT_EQ(keyboardIrqs, 1);
}

TEST(Machine, KeyboardScanCodesBecomeBiosKeys) {
    Rig rig;
    Machine& m = rig.machine;
    // Alt+Space: Alt make, Space make, Space break, Alt break.
    uint8_t codes[] = {0x38, 0x39, 0xB9, 0xB8, 0xE0, 0x47, 0xE0, 0xC7};
    m.keyboard().enqueue(codes);
    for (int i = 0; i < 20; ++i) {
        rig.clock.advance(kMillisecond);
        m.service();
    }
    Registers r;
    r.setAh(0x00);
    m.interrupt(0x16, r);
    EXPECT_EQ(r.ax, 0x3920);
    r.setAh(0x00);
    m.interrupt(0x16, r);
    EXPECT_EQ(r.ax, 0x4700);
}

// A scan code follows the last one as soon as the interrupt that took it has
// ended, with no time passing; a handler that never ends its interrupt gets
// the next one only after the hold time.
TEST(Machine, NextScanCodeFollowsTheEndOfTheLastOnesInterrupt) {
    for (bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "EOI" : "no EOI");
        Rig rig;
        Machine& m = rig.machine;
        std::vector<uint8_t> seen;
        m.bindHandler({0x2000, 0}, [&](Registers&) {
            seen.push_back(m.in(KeyboardController::kDataPort));
            if (ends) m.out(Pic::kCommandPort, Pic::kNonSpecificEoi);
        });
        m.setVector(0x09, {0x2000, 0});
        uint8_t codes[] = {0x1E, 0x9E, 0x30};
        m.keyboard().enqueue(codes);
        m.service();
        if (ends) {
            EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E, 0x9E, 0x30}));
        } else {
            EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E}));
        }
    }
}

TEST(Machine, ReinitialisingThePicEndsTheKeyboardInterrupt) {
    Rig rig;
    Machine& m = rig.machine;
    std::vector<uint8_t> seen;
    m.bindHandler({0x2000, 0}, [&](Registers&) {
        seen.push_back(m.in(KeyboardController::kDataPort));
        // ICW1 to ICW4 in place of an EOI, as a program resetting the PIC might.
        m.out(Pic::kCommandPort, 0x11);
        m.out(Pic::kDataPort, 0x08);
        m.out(Pic::kDataPort, 0x00);
        m.out(Pic::kDataPort, 0x01);
    });
    m.setVector(0x09, {0x2000, 0});
    uint8_t codes[] = {0x1E, 0x9E};
    m.keyboard().enqueue(codes);
    for (int i = 0; i < 5; ++i) {
        rig.clock.advance(kMillisecond);
        m.service();
    }
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E, 0x9E}));
}

TEST(Machine, PortSixtyHoldsItsCodeForEveryReaderOfOneInterrupt) {
    // A hook that looks at the code before chaining, and the BIOS after it,
    // must both see the same byte, also at machine time 0, and also when the
    // hook takes longer than a key's hold time before it chains.
    struct Case {
        Nanos start;
        Nanos hookTakes;
    };
    for (Case c : {Case{0, 0}, Case{5 * kMillisecond, 0}, Case{0, 3 * kMillisecond}}) {
        Nanos start = c.start;
        Rig rig;
        Machine& m = rig.machine;
        rig.clock.advanceTo(start);
        std::vector<uint8_t> seen;
        FarPtr hook{0x2000, 0x0000};
        FarPtr bios = m.vector(0x09);
        m.bindHandler(hook, [&](Registers& r) {
            seen.push_back(m.in(KeyboardController::kDataPort));
            if (c.hookTakes > 0) {
                rig.clock.advance(c.hookTakes);
                m.service();
            }
            m.jumpTo(bios, r);
        });
        m.setVector(0x09, hook);
        uint8_t codes[] = {0x1E, 0x9E, 0x30, 0xB0};  // a, b
        m.keyboard().enqueue(codes);
        m.service();
        for (int i = 0; i < 20; ++i) {
            rig.clock.advance(kMillisecond);
            m.service();
        }
        EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E, 0x9E, 0x30, 0xB0}))
            << start << " " << c.hookTakes;
        Registers r;
        r.setAh(0x00);
        m.interrupt(0x16, r);
        EXPECT_EQ(r.al(), 'a') << start;
        r.setAh(0x00);
        m.interrupt(0x16, r);
        EXPECT_EQ(r.al(), 'b') << start;
    }
}

}  // namespace
}  // namespace pc
