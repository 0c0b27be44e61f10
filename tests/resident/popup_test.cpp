/*
 * Opens the window over a program that waits for a key, then checks what it showed, which keys the
 * program got, and that the screen cells and cursor came back. The picture of the open window is
 * the rig's whileUp snapshot.
 */
#include <gtest/gtest.h>

#include "resident/resident_rig.h"

namespace nuvtest::resident {
namespace {

// The single vertical line of code page 437.
constexpr char kVertical = '\xB3';

TEST(ResidentPopUp, HotKeyOverAProgramWaitingForAKeyShowsTheWindowAndPutsTheScreenBack) {
    ResidentRig r;
    r.install();
    pc::TextScreen before = r.rig.screen();
    r.rig.keys().press("Alt+Space").press("Down").press("Esc").press("x").press("q");
    std::vector<uint16_t> keys = r.runForeground();

    EXPECT_EQ(r.popUps, 1);
    // The hot key and the window's keys never reach the program.
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x2D78, 0x1071}));
    EXPECT_EQ(r.whileUp.text(15, 1, 12), std::string("   NUVr   ") + kVertical + " ");
    EXPECT_EQ(r.whileUp.text(20, 4, 7), "NN    N");
    EXPECT_EQ(r.whileUp.text(20, 10, 7), "Name 02");
    pc::TextScreen after = r.rig.screen();
    EXPECT_EQ(after.cells, before.cells);
    EXPECT_EQ(after.cursorRow, before.cursorRow);
    EXPECT_EQ(after.cursorColumn, before.cursorColumn);
}

}  // namespace
}  // namespace nuvtest::resident
