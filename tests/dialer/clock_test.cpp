/*
 * Runs the dialer on a simulated PC with a chosen start time and reads the title bar's clock from
 * row 15, columns 56 to 66. Virtual time passes through the waits in the key script, so the
 * expected text is the start time plus the steps taken by the moment the script runs out. Other
 * tests look at interrupt vector 1Ch, which has to point at the clock's handler during the stay
 * and at the BIOS dummy afterwards. One test runs the same script twice, with and without a
 * handler call on every tick, and compares the frames.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dialer/clock.h"
#include "pc/bios/bios.h"
#include "window_rig.h"

namespace nuvtest::window {
namespace {

constexpr uint8_t kHeader = 121;

// -1 switches the clock on; with the plain colour settings the title bar stays blank there.
nuv::Settings ClockOn() {
    nuv::Settings settings = ColourSetSettings();
    settings.SysTime = -1;
    return settings;
}

struct ClockCase {
    int hour, minute, second;
    // Virtual time between the key x and the end of the script; 0 adds no wait.
    pc::Nanos wait;
    std::string shown;
};

class ClockAtStartTime : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockAtStartTime, ShowsTheTwelveHourTime) {
    const ClockCase& c = GetParam();
    WindowRig w({.start = {2026, 1, 15, c.hour, c.minute, c.second, 0, 4}});
    w.keys().press("x");
    if (c.wait > 0) w.keys().wait(c.wait);
    ASSERT_TRUE(w.start(NumberedEntries(2), "", ClockOn()).inputExhausted);
    EXPECT_EQ(w.rig.text(15, 56, 11), c.shown);
    for (int column = 56; column <= 66; ++column) EXPECT_EQ(w.rig.attribute(15, column), kHeader);
    // The frame's bars (B3h) and the blanks beside the clock must survive, so the clock writes
    // exactly its eleven cells.
    EXPECT_EQ(w.rig.text(15, 54, 2), "\xB3 ");
    EXPECT_EQ(w.rig.text(15, 67, 2), " \xB3");
}

// Hour 0 shows as 12 am and hour 12 as 12 pm. The waits test the carries: 23:59:59 plus one second
// wraps to midnight, and 10:59:58 plus three seconds passes both minute and hour.
INSTANTIATE_TEST_SUITE_P(Times, ClockAtStartTime,
                         ::testing::Values(ClockCase{0, 30, 0, 0, "12:30:00 am"},
                                           ClockCase{12, 0, 5, 0, "12:00:05 pm"},
                                           ClockCase{9, 5, 7, 0, "09:05:07 am"},
                                           ClockCase{23, 15, 0, 0, "11:15:00 pm"},
                                           ClockCase{23, 59, 59, pc::kSecond, "12:00:00 am"},
                                           ClockCase{10, 30, 0, 5 * pc::kSecond, "10:30:05 am"},
                                           ClockCase{10, 59, 58, 3 * pc::kSecond, "11:00:01 am"}));

TEST(TitleBarClock, StepsEvery18Ticks) {
    WindowRig w({.start = {2026, 1, 15, 8, 0, 0, 0, 4}});
    // 100 seconds are 1820 ticks: 101 steps of 18.
    w.keys().press("x").wait(100 * pc::kSecond);
    ASSERT_TRUE(w.start(NumberedEntries(2), "", ClockOn()).inputExhausted);
    // Each step adds a second, so 101 steps give 1:41, one second more than the time waited.
    EXPECT_EQ(w.rig.text(15, 56, 11), "08:01:41 am");
}

TEST(TitleBarClock, BorrowsTheUserTickOnlyWhileTheWindowShows) {
    WindowRig w;
    pc::FarPtr during;
    w.program.atStartOfStay = [&](nuv::Dialer& d) { during = d.dos.getVector(0x1C); };
    w.keys().press("x").press("F10");
    EXPECT_FALSE(w.start(NumberedEntries(2), "", ClockOn()).inputExhausted);
    // The handler's segment is compared after the run, while the vector itself had to be caught
    // during the stay.
    EXPECT_EQ(during, (pc::FarPtr{w.dialer().window.codeSegment, nuv::kClockTickHandlerOffset}));
    EXPECT_EQ(w.rig.machine().vector(0x1C), pc::Bios::kDummyEntry);
}

// Here the script runs out with the window still up, unlike the F10 exit above, and the vector
// must be restored all the same.
TEST(TitleBarClock, GivesTheVectorBackWhenTheProgramIsCutShort) {
    WindowRig w;
    w.keys().press("x");
    ASSERT_TRUE(w.start(NumberedEntries(2), "", ClockOn()).inputExhausted);
    EXPECT_EQ(w.rig.machine().vector(0x1C), pc::Bios::kDummyEntry);
}

TEST(TitleBarClock, StaysOffWithoutSysTime) {
    WindowRig w;
    w.keys().press("x").wait(3 * pc::kSecond);
    ASSERT_TRUE(w.start(NumberedEntries(2)).inputExhausted);
    EXPECT_EQ(w.rig.text(15, 55, 13), std::string(13, ' '));
    EXPECT_EQ(w.rig.machine().vector(0x1C), pc::Bios::kDummyEntry);
}

// Both directions are covered, and both letter cases: /T hides a clock that is set on, /t shows
// one that is off.
TEST(TitleBarClock, SlashTInvertsSysTime) {
    WindowRig hidden;
    hidden.keys().press("x");
    ASSERT_TRUE(hidden.start(NumberedEntries(2), "/T", ClockOn()).inputExhausted);
    EXPECT_EQ(hidden.rig.text(15, 56, 11), std::string(11, ' '));
    EXPECT_EQ(hidden.rig.machine().vector(0x1C), pc::Bios::kDummyEntry);

    WindowRig shown({.start = {2026, 1, 15, 14, 45, 30, 0, 4}});
    shown.keys().press("x");
    ASSERT_TRUE(shown.start(NumberedEntries(2), "/t").inputExhausted);
    EXPECT_EQ(shown.rig.text(15, 56, 11), "02:45:30 pm");
}

// The ten seconds pass on the banner, so a clock started from the program's launch time would show
// 07:00:00.
TEST(TitleBarClock, RunsFromTheBannersKeyOn) {
    WindowRig w({.start = {2026, 1, 15, 7, 0, 0, 0, 4}});
    w.keys().wait(10 * pc::kSecond).press("x");
    ASSERT_TRUE(w.start(NumberedEntries(2), "", ClockOn()).inputExhausted);
    EXPECT_EQ(w.rig.text(15, 56, 11), "07:00:10 am");
}

// The clock's hook tells the machine which ticks only count down, so the
// waiting window sleeps from one step to the next; the window shows the same
// frames at the same virtual times as when every tick runs the hook, keys
// between the steps included.
struct Frame {
    // Virtual time at which the window was first seen with this content.
    pc::Nanos at;
    std::vector<uint16_t> window;  // rows 15 to 25
    bool operator==(const Frame&) const = default;
};

// GoogleTest finds this by its name and prints the title row instead of raw bytes; the low byte of
// each cell is the character.
void PrintTo(const Frame& frame, std::ostream* out) {
    std::string title;
    for (int i = 0; i < 80; ++i) title += static_cast<char>(frame.window[i] & 0xFF);
    *out << frame.at << " ns: " << title;
}

TEST(TitleBarClock, StepsAtTheSameTimesWhenItsQuietTicksAreSleptThrough) {
    struct Run {
        std::vector<Frame> frames;
        int waits = 0;
    };
    // With everyTick the handler's address is bound again to a plain call of ClockTick, which
    // replaces the hook that lets quiet ticks be slept through.
    auto run = [](bool everyTick) {
        Run result;
        WindowRig w({.start = {2026, 1, 15, 8, 0, 0, 30, 4}});
        w.program.atStartOfStay = [&](nuv::Dialer& d) {
            pc::Machine& m = d.dos.machine();
            if (everyTick) {
                m.bindHandler({d.window.codeSegment, nuv::kClockTickHandlerOffset},
                              [&d](pc::Registers&) { nuv::ClockTick(d); });
            }
            // Counts each idle wait but keeps a frame only when the window differs from the last
            // one kept.
            m.addIdleObserver([&] {
                ++result.waits;
                std::vector<uint16_t> window = w.window();
                if (result.frames.empty() || result.frames.back().window != window) {
                    result.frames.push_back({m.now(), window});
                }
            });
        };
        // The waits add up to 5.2 seconds, about 94 ticks, with keys at 0.4, 1.7 and 4.2 seconds,
        // between clock steps.
        w.keys().press("x").wait(400 * pc::kMillisecond).press("Down");
        w.keys().wait(1300 * pc::kMillisecond).press("Down").press("Up");
        w.keys().wait(2500 * pc::kMillisecond).press("Down").wait(1 * pc::kSecond);
        EXPECT_TRUE(w.start(NumberedEntries(12), "", ClockOn()).inputExhausted);
        return result;
    };
    Run quiet = run(false);
    Run everyTick = run(true);
    EXPECT_EQ(quiet.frames, everyTick.frames);
    // Keeps two equal but nearly empty recordings from passing.
    EXPECT_GE(quiet.frames.size(), 9u);
    EXPECT_GT(everyTick.waits, 5 * 18);
    EXPECT_LT(quiet.waits, everyTick.waits / 3);
}

// Monochrome text memory lies at segment B000h and colour text at B800h, so a fixed segment would
// fail on one of them.
class ClockOnAdapter : public ::testing::TestWithParam<pc::AdapterKind> {};

TEST_P(ClockOnAdapter, WritesTheTextSegmentOfTheDisplay) {
    WindowRig w({.start = {2026, 1, 15, 16, 20, 0, 0, 4}, .adapter = GetParam()});
    w.keys().press("x").wait(2 * pc::kSecond);
    ASSERT_TRUE(w.start(NumberedEntries(2), "", ClockOn()).inputExhausted);
    EXPECT_EQ(w.rig.text(15, 56, 11), "04:20:02 pm");
}

INSTANTIATE_TEST_SUITE_P(Adapters, ClockOnAdapter,
                         ::testing::Values(pc::AdapterKind::VgaColor, pc::AdapterKind::Cga,
                                           pc::AdapterKind::Monochrome, pc::AdapterKind::EgaColor));

}  // namespace
}  // namespace nuvtest::window
