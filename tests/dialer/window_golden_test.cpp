/*
 * Compares a whole screen region of NUVN's directory window with a stored picture, so that a shift
 * of one cell or one wrong colour fails. The rig writes the configuration and directory, runs the
 * real start-up and window until the scripted keys run out, and leaves the screen as it then
 * stood. ScreenBlock turns rows 15 to 25 into text followed by one legend letter per cell.
 */
#include <gtest/gtest.h>

#include "dialer/dialer_window_rig.h"
#include "support/golden_screen.h"

namespace nuvtest::directory {
namespace {

// One letter for each colour slot of kDistinctColours; n is the program
// name's fixed attribute 15.
const AttributeLegend kLegend = {{'g', kGeneral}, {'h', kHighlight}, {'e', kEdit}, {'t', kHeader},
                                 {'k', kKeys},    {'b', kBar},       {'n', 0x0F}};

// The window as NUVN first shows it, cell for cell.
TEST(WindowGolden, FirstViewOfTheDirectory) {
    // The second entry has no comment, which checks that an empty field stays blank and the number
    // keeps its right-hand alignment.
    DialerWindowRig w({Entry("JS", "Smith, John", "Plumber", "555-0100"),
                       Entry("MB", "Brown, Mary", "", "1-555-234-5678"),
                       Entry("AK", "Kowalski, Anna", "Dentist", "234-5678")});
    // The rig has already queued the key that ends the banner; no others are added, so the run
    // stops at the untouched first view.
    w.run();
    // The first entry stands on row 20, the bar's row. The bar colour fills columns 3 to 78, while
    // the markers and frame beside it keep the general colour.
    EXPECT_EQ(ScreenBlock(w.rig.screen(), 15, 25, kLegend), R"(
   NUVn   │ Dir : c:\nuv\test.dir                    │             │··│  View   
┌──────────────────────────────────────────────────────────────────────────────┐
│                                                                              │
│                                                                              │
│                                                                              │
│» JS    Smith, John                Plumber                          555-0100 «│
│  MB    Brown, Mary                                           1-555-234-5678  │
│  AK    Kowalski, Anna             Dentist                          234-5678  │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘
  F1:Hlp  F2:Dir  F3:Ini  F4:Txt  F5:Case  F6:Log  F7:Edt ∙ Rtn:Dial  Esc:Exit  

ttnnnnnntttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
ggbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbgg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
ggkkggggggkkggggggkkggggggkkggggggkkgggggggkkggggggkkgggggggkkkgggggggkkkggggggg)");
}

}  // namespace
}  // namespace nuvtest::directory
