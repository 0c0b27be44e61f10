#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/clock_text.h"
#include "console/dos_services.h"
#include "support/pc_rig.h"

namespace nuv {
namespace {

// The date texts a program reads from DOS: one at the start, and one after
// the clock has moved on by `later`.
std::vector<std::string> datesFrom(pc::WallTime start, pc::Nanos later) {
    nuvtest::PcRig rig({.start = start});
    std::vector<std::string> dates;
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        DosServices dos(ctx.machine, {ctx.dataSegment, 0});
        dates.push_back(DateText(dos));
        rig.clock().advance(later);
        ctx.machine.service();
        dates.push_back(DateText(dos));
    });
    rig.run(program, "C:\\NUVN.EXE");
    return dates;
}

TEST(ConsoleDateText, CrossesFromTheNineteenHundredsIntoTwoThousand) {
    auto dates = datesFrom({1999, 12, 31, 23, 59, 58, 0, 5}, 3 * pc::kSecond);
    EXPECT_EQ(dates, (std::vector<std::string>{"12-31-1999", "01-01-2000"}));
}

TEST(ConsoleDateText, MonthAndDayHaveTwoDigits) {
    auto dates = datesFrom({1991, 7, 4, 12, 0, 0, 0, 4}, 0);
    EXPECT_EQ(dates.front(), "07-04-1991");
    dates = datesFrom({2099, 11, 30, 12, 0, 0, 0, 1}, 0);
    EXPECT_EQ(dates.front(), "11-30-2099");
}

}  // namespace
}  // namespace nuv
