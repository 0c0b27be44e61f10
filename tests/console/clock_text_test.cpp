/*
 * Checks the time text against tick counts written straight into BIOS memory, so no machine time
 * has to pass.
 */
#include <gtest/gtest.h>

#include "console/clock_text.h"
#include "console_rig.h"

namespace nuv {
namespace {

struct TimeCase {
    uint32_t ticks;
    const char* text;
};

class ConsoleTimeTextTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ConsoleTimeTextTest, FollowsTheBiosTickCount) {
    testing::ConsoleRig rig;
    rig.machine.memory().write32(pc::bda::linear(pc::bda::kTickCount), GetParam().ticks);
    EXPECT_EQ(TimeText(rig.machine), GetParam().text);
}

// 14:05:09 is 50709 s; 923,248 ticks is 50709.44 s at 1,193,180 / 65,536 ticks a second.
INSTANTIATE_TEST_SUITE_P(ConsoleTicks, ConsoleTimeTextTest,
                         ::testing::Values(TimeCase{0, "00:00:00"}, TimeCase{18, "00:00:00"},
                                           TimeCase{19, "00:00:01"}, TimeCase{1092, "00:00:59"},
                                           TimeCase{1093, "00:01:00"}, TimeCase{923248, "14:05:09"},
                                           TimeCase{1573039, "23:59:59"}));

}  // namespace
}  // namespace nuv
