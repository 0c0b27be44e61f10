// The call log's date (from DOS) and time (from the BIOS tick count) come
// from two places; they must always form a pair that existed, also when the
// tick count has fallen behind the clock and midnight lies in between.

#include <gtest/gtest.h>

#include <string>

#include "console/clock_text.h"
#include "console/dos_services.h"
#include "console/sound.h"
#include "support/pc_rig.h"

namespace nuv {
namespace {

struct Stamp {
    std::string date;
    std::string time;
};

TEST(DateAndTicks, DateAndTimeStayAPairWhenTheTicksFallBehindOverMidnight) {
    nuvtest::PcRig rig({.start = {2026, 1, 15, 23, 59, 50, 0, 4}});
    Stamp behind, caughtUp;
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        DosServices dos(ctx.machine, {ctx.dataSegment, 0});
        // Fifteen seconds of 10 ms waits, as sending dial strings does: each
        // reloads timer channel 0, so no tick is counted meanwhile.
        for (int i = 0; i < 1500; ++i) WaitMicroseconds(ctx.machine, 10000);
        behind = {DateText(dos), TimeText(ctx.machine)};
        WaitTicks(ctx.machine, 2);
        caughtUp = {DateText(dos), TimeText(ctx.machine)};
    });
    rig.run(program, "C:\\NUVN.EXE");
    // The clock says 00:00:05 on the 16th; the ticks still say the 15th.
    EXPECT_EQ(behind.date, "01-15-2026");
    EXPECT_EQ(behind.time.substr(0, 7), "23:59:5");
    // The next ticks bring the count up to the clock, past midnight, and
    // the date follows.
    EXPECT_EQ(caughtUp.date, "01-16-2026");
    EXPECT_EQ(caughtUp.time.substr(0, 7), "00:00:0");
}

}  // namespace
}  // namespace nuv
