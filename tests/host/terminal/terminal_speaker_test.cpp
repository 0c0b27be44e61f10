/*
 * Drives TerminalSpeaker with times chosen by the test, so nothing waits. Callbacks count bells
 * and record tones: without a tone callback beeps become bells, with one each tone is passed on
 * and no bell rings.
 */
#include "host/terminal/terminal_speaker.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

constexpr Nanos ms = kMillisecond;

TEST(TerminalSpeaker, ABurstOfBeepsIsOneBell) {
    int bells = 0;
    TerminalSpeaker speaker([&] { ++bells; }, {});
    EXPECT_FALSE(speaker.playsTones());
    // Three error beeps of two ticks each, close together.
    for (Nanos start : {0 * ms, 150 * ms, 300 * ms}) {
        speaker.setTone(800, start);
        speaker.setTone(0, start + 110 * ms);
    }
    EXPECT_EQ(bells, 1);
    // A change of pitch within one tone is no new beep.
    speaker.setTone(500, 2000 * ms);
    speaker.setTone(700, 2050 * ms);
    speaker.setTone(0, 2100 * ms);
    EXPECT_EQ(bells, 2);
    // The silence since 2100 ms lasts 300 ms, enough for a new bell; the 40 ms gaps in the burst
    // were not.
    speaker.setTone(500, 2400 * ms);
    EXPECT_EQ(bells, 3);
}

TEST(TerminalSpeaker, OnAConsoleEachToneSoundsAtItsFrequencyForItsDuration) {
    struct Sound {
        double hertz;
        Nanos at;
    };
    std::vector<Sound> sounds;
    Nanos now = 0;
    int bells = 0;
    {
        TerminalSpeaker speaker([&] { ++bells; }, [&](double hz) { sounds.push_back({hz, now}); });
        EXPECT_TRUE(speaker.playsTones());
        speaker.setTone(now = 0, 0);
        // The assignment to `now` happens before the call, so the callback records the new time.
        speaker.setTone(500, now = 10 * ms);
        speaker.setTone(0, now = 120 * ms);
        speaker.setTone(1000, now = 200 * ms);
    }
    ASSERT_EQ(sounds.size(), 5u);
    EXPECT_EQ(sounds[1].hertz, 500);
    EXPECT_EQ(sounds[2].at - sounds[1].at, 110 * ms);
    EXPECT_EQ(sounds[3].hertz, 1000);
    EXPECT_EQ(sounds[4].hertz, 0) << "silenced when the speaker goes away";
    EXPECT_EQ(bells, 0);
}

}  // namespace
}  // namespace pc
