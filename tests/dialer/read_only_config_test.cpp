// A NUV.CNF that the user may read but not write (a shared install, a file
// marked read-only) gives the dialer its stored settings.

#include <gtest/gtest.h>

#include "dialer/window_rig.h"

namespace nuv {
namespace {

using nuvtest::window::NumberedEntries;
using nuvtest::window::WindowRig;

TEST(ReadOnlyConfig, DialerWindowHasTheStoredColours) {
    WindowRig w;
    Settings stored = nuvtest::ColourSetSettings();
    stored.ColorGeneral = 0x1E;
    stored.ColorHeader = 0x4F;
    stored.ColorBar = 0x2F;
    stored.SysTime = 0;
    w.writeConfig(stored);
    w.writeDirectory(NumberedEntries(3));
    w.rig.faults().setWritable(w.rig.hostPath(nuvtest::nuvFile("NUV.CNF")), false);
    w.keys().press("x");
    ASSERT_TRUE(w.run().inputExhausted);
    EXPECT_EQ(w.settings().ColorHeader, 0x4F);
    EXPECT_EQ(w.modeWord(), "View");
    EXPECT_EQ(w.attribute(15, 74), 0x4F);
    EXPECT_EQ(w.attribute(20, 10), 0x2F);
    EXPECT_EQ(w.attribute(17, 10), 0x1E);
}

}  // namespace
}  // namespace nuv
