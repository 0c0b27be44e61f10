/*
 * Checks how the dialer window is left: Esc asks first, F10 does not, and both ask about saving
 * when the directory has changed. A test prepares the DOS screen, the hook that changes the table
 * and the keys, and only then runs the program. The inputExhausted result divides the cases: true
 * means the program was still waiting when the keys ran out, so the question or message on the
 * screen can be read, and false means it ended by itself. After an end the tests look at what is
 * left behind, such as the directory file, the screen and the cursor.
 */
#include <gtest/gtest.h>

#include "pc/bios/bios_data_area.h"
#include "programs/common/nuvn_program.h"
#include "window_rig.h"

namespace nuvtest::window {
namespace {

// Text-mode attributes with the background in the high four bits: 23 is 0x17, light grey on blue,
// and 121 is 0x79, light blue on light grey.
constexpr uint8_t kGeneral = 23;
constexpr uint8_t kBar = 121;
constexpr char kHorizontal = '\xC4';

// The line covers columns 3 to 78, which is 76 characters; seven blanks in front make the text
// start in column 10.
std::string Prompt(std::string_view text) {
    std::string line = "       " + std::string(text);
    line.resize(76, ' ');
    return line;
}

// What DOS had on the screen before NUVN started: a pattern on rows 15 to 25,
// the cursor on row 10, column 5, with scan lines 11 to 12.
void PaintDosScreen(WindowRig& w) {
    pc::Machine& m = w.rig.machine();
    for (int row = 15; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            // Each cell takes two bytes, so row 15, column 1 is at (14 * 80 + 0) * 2 = 2240.
            uint16_t offset = static_cast<uint16_t>(((row - 1) * 80 + column - 1) * 2);
            // The low byte is the character, from 'a' on row 15 to 'k' on row 25, and the high
            // byte is the attribute. A different letter on each row reveals rows put back in the
            // wrong place.
            m.poke16({0xB800, offset}, static_cast<uint16_t>(('a' + row - 15) | (0x1E << 8)));
        }
    }
    pc::Registers regs;
    // BIOS function 02h sets the cursor position and counts from 0, so 9 and 4 mean row 10, column
    // 5. Function 01h below sets the scan lines of its shape.
    regs.setAh(0x02);
    regs.setDh(9);
    regs.setDl(4);
    m.interrupt(0x10, regs);
    regs = {};
    regs.setAh(0x01);
    regs.setCh(11);
    regs.setCl(12);
    m.interrupt(0x10, regs);
}

void ExpectDosScreenBack(WindowRig& w) {
    pc::TextScreen screen = w.rig.screen();
    for (int row = 15; row <= 25; ++row) {
        EXPECT_EQ(screen.text(row, 1, 80), std::string(80, static_cast<char>('a' + row - 15)))
            << row;
        // text() counts rows from 1 but attribute() counts from 0, hence row - 1. The cursor
        // fields below count from 0 as well.
        EXPECT_EQ(screen.attribute(row - 1, 40), 0x1E) << row;
    }
    EXPECT_EQ(screen.cursorRow, 9);
    EXPECT_EQ(screen.cursorColumn, 4);
    EXPECT_EQ(screen.cursorStart, 11);
    EXPECT_EQ(screen.cursorEnd, 12);
    EXPECT_FALSE(screen.cursorHidden());
}

// Entry 2 edited in memory, as the editor would leave it.
void ChangeTheDirectory(WindowRig& w) {
    w.program.atStartOfStay = [](nuv::Dialer& d) {
        // Slot 5 holds entry 2, which is index 1 in ChangedEntries(); the two functions must be
        // changed together. Setting DirectoryChanged to -1 is what makes the program ask about
        // saving.
        d.table.setSlot(5, Entry("CH", "Changed"));
        d.table.DirectoryChanged = -1;
    };
}

std::vector<std::string> ChangedEntries() {
    auto entries = NumberedEntries(4);
    entries[1] = Entry("CH", "Changed");
    return entries;
}

TEST(LeaveWindow, EscAsksAndNBringsTheListBack) {
    WindowRig asking;
    asking.keys().press("x").press("PgDn").press("Esc");
    ASSERT_TRUE(asking.start(NumberedEntries(12)).inputExhausted);
    EXPECT_EQ(asking.rig.text(19, 3, 76), std::string(76, kHorizontal));
    EXPECT_EQ(asking.rig.text(21, 3, 76), std::string(76, kHorizontal));
    EXPECT_EQ(asking.rig.attribute(19, 3), kGeneral);
    EXPECT_EQ(asking.rig.text(20, 3, 76), Prompt("Exit to DOS (y/n) ?"));
    EXPECT_EQ(asking.rig.attribute(20, 3), kBar);
    EXPECT_EQ(asking.rig.attribute(20, 78), kBar);

    // The refused run is compared with one that never pressed Esc, over the whole window, so
    // anything left of the question or a moved bar would show. PgDn has gone to the last of the 12
    // entries, index 11.
    WindowRig refused;
    refused.keys().press("x").press("PgDn").press("Esc").press("n");
    ASSERT_TRUE(refused.start(NumberedEntries(12)).inputExhausted);
    WindowRig untouched;
    untouched.keys().press("x").press("PgDn");
    ASSERT_TRUE(untouched.start(NumberedEntries(12)).inputExhausted);
    EXPECT_EQ(refused.window(), untouched.window());
    EXPECT_FALSE(refused.program.ended);
    EXPECT_EQ(refused.dialer().table.CurrentEntry, 11);
}

// The parameter is the list of keys pressed after the first x. The directory is unchanged in these
// runs, so no save question comes up and the keys are enough to end the program.
class EndKeys : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(EndKeys, EndTheProgramAndPutTheScreenBack) {
    WindowRig w;
    PaintDosScreen(w);
    w.keys().press("x");
    for (const std::string& key : GetParam()) w.keys().press(key);
    auto settings = ColourSetSettings();
    settings.SysTime = -1;
    auto run = w.start(NumberedEntries(3), "", settings);
    EXPECT_FALSE(run.inputExhausted);
    EXPECT_EQ(run.exec.exitCode, 0);
    EXPECT_TRUE(w.program.ended);
    ExpectDosScreenBack(w);
    EXPECT_EQ(w.program.resetModemCalls, 1);
    // Vector 1Ch is called on every timer tick. It must point to the BIOS dummy handler at the
    // end, or ticks would go on calling into a program that is gone.
    EXPECT_EQ(w.rig.machine().vector(0x1C), pc::Bios::kDummyEntry);
    EXPECT_EQ(w.beeps(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, EndKeys,
                         ::testing::Values(std::vector<std::string>{"Esc", "y"},
                                           std::vector<std::string>{"Esc", "Y"},
                                           std::vector<std::string>{"F10"},
                                           std::vector<std::string>{"Down", "F10"}));

TEST(LeaveWindow, F10AsksOnlyToSaveOverTheList) {
    WindowRig w;
    ChangeTheDirectory(w);
    w.keys().press("x").press("F10");
    auto entries = NumberedEntries(4);
    ASSERT_TRUE(w.start(entries).inputExhausted);
    EXPECT_EQ(w.rig.text(20, 3, 76), Prompt("Save Directory (y/n) ?"));
    // F10 draws no frame, so the list still shows around the question: row 19 is the empty row
    // above entry 1, zero bytes between two blanks. Row 21 has entry 2 as it was loaded, because
    // the hook changes the table and not the screen.
    EXPECT_EQ(w.rig.text(19, 3, 76), " " + std::string(74, '\0') + " ");
    EXPECT_EQ(w.rig.text(21, 3, 76), " " + entries[1] + " ");
}

// The keys follow the first x; saved tells whether the file must hold the changed entry afterwards
// or still the original ones.
struct SaveAnswerCase {
    std::vector<std::string> keys;
    bool saved;
};

class SaveQuestion : public ::testing::TestWithParam<SaveAnswerCase> {};

// Esc at this question counts as no and does not lead back to the list, so the program ends in all
// six cases.
TEST_P(SaveQuestion, SavesOnYOnlyAndEndsEitherWay) {
    const SaveAnswerCase& c = GetParam();
    WindowRig w;
    ChangeTheDirectory(w);
    w.keys().press("x");
    for (const std::string& key : c.keys) w.keys().press(key);
    auto run = w.start(NumberedEntries(4));
    EXPECT_FALSE(run.inputExhausted);
    EXPECT_TRUE(w.program.ended);
    EXPECT_EQ(w.rig.readFile(kDirectoryPath),
              DirectoryFile(c.saved ? ChangedEntries() : NumberedEntries(4)));
    // The flag is cleared after a refusal too, not just after a save.
    EXPECT_EQ(w.dialer().table.DirectoryChanged, 0);
    EXPECT_EQ(w.beeps(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveQuestion,
                         ::testing::Values(SaveAnswerCase{{"F10", "y"}, true},
                                           SaveAnswerCase{{"F10", "Y"}, true},
                                           SaveAnswerCase{{"F10", "n"}, false},
                                           SaveAnswerCase{{"F10", "Esc"}, false},
                                           SaveAnswerCase{{"Esc", "y", "y"}, true},
                                           SaveAnswerCase{{"Esc", "y", "n"}, false}));

// Coming from the exit question, the frame line on row 19 stays and only the text between changes,
// unlike with F10.
TEST(LeaveWindow, EscYAsksToSaveInsideTheFrame) {
    WindowRig w;
    ChangeTheDirectory(w);
    w.keys().press("x").press("Esc").press("y");
    ASSERT_TRUE(w.start(NumberedEntries(4)).inputExhausted);
    EXPECT_EQ(w.rig.text(19, 3, 76), std::string(76, kHorizontal));
    EXPECT_EQ(w.rig.text(20, 3, 76), Prompt("Save Directory (y/n) ?"));
}

TEST(LeaveWindow, FailedSaveIsReportedAndKeepsTheOldFile) {
    WindowRig w;
    ChangeTheDirectory(w);
    w.keys().press("x").press("F10").press("y");
    w.writeConfig(ColourSetSettings());
    w.writeDirectory(NumberedEntries(4));
    // The disk becomes full only after the config and directory are written, which is why this
    // test calls run() itself instead of start().
    w.rig.faults().diskFullAfter(0);
    ASSERT_TRUE(w.run().inputExhausted);
    EXPECT_EQ(w.beeps(), 1);
    EXPECT_EQ(w.rig.text(15, 74, 4), "Save");
    EXPECT_EQ(w.rig.text(20, 3, 76), Prompt("Directory Not Saved  \xFE  Press Any Key"));
    EXPECT_EQ(w.rig.readFile(kDirectoryPath), DirectoryFile(NumberedEntries(4)));

    // The same failure once more, with a key to dismiss the message: the program then ends without
    // asking again, and the old file is still whole.
    WindowRig ended;
    ChangeTheDirectory(ended);
    ended.keys().press("x").press("F10").press("y").press("Space");
    ended.writeConfig(ColourSetSettings());
    ended.writeDirectory(NumberedEntries(4));
    ended.rig.faults().diskFullAfter(0);
    EXPECT_FALSE(ended.run().inputExhausted);
    EXPECT_TRUE(ended.program.ended);
    EXPECT_EQ(ended.rig.readFile(kDirectoryPath), DirectoryFile(NumberedEntries(4)));
}

TEST(LeaveWindow, HiddenCursorComesBackWithStartLineZero) {
    WindowRig w;
    pc::Registers regs;
    regs.setAh(0x01);
    regs.setCh(0x26);
    regs.setCl(7);
    w.rig.machine().interrupt(0x10, regs);
    w.keys().press("x").press("F10");
    EXPECT_FALSE(w.start(NumberedEntries(2)).inputExhausted);
    pc::TextScreen screen = w.rig.screen();
    EXPECT_EQ(screen.cursorStart, 0);
    EXPECT_EQ(screen.cursorEnd, 7);
}

TEST(LeaveWindow, NuvnProgramRunsTheWindowWithItsClock) {
    WindowRig w({.start = {2026, 1, 15, 21, 10, 0, 0, 4}});
    w.writeConfig([] {
        nuv::Settings settings = ColourSetSettings();
        settings.SysTime = -1;
        return settings;
    }());
    w.writeDirectory(NumberedEntries(5));
    PaintDosScreen(w);
    // Here the real NuvnProgram runs in place of the rig's own. The clock starts at 21:10:00 and
    // the keys wait two seconds, so the window must show 09:10:02 pm, and End moves to the fifth
    // and last entry.
    nuv::NuvnProgram showing;
    w.keys().press("x").press("End").wait(2 * pc::kSecond);
    ASSERT_TRUE(w.rig.run(showing, kNuvnPath).inputExhausted);
    EXPECT_EQ(w.rig.text(15, 4, 4), "NUVn");
    EXPECT_EQ(w.rig.text(15, 56, 11), "09:10:02 pm");
    EXPECT_EQ(w.rig.text(20, 4, 74), NumberedEntries(5)[4]);

    // A second rig is needed because the first run stopped while still showing the window. This
    // one leaves with Esc and y, and the DOS screen must come back.
    WindowRig ending;
    ending.writeConfig(ColourSetSettings());
    ending.writeDirectory(NumberedEntries(5));
    PaintDosScreen(ending);
    nuv::NuvnProgram program;
    ending.keys().press("x").press("Esc").press("y");
    auto run = ending.rig.run(program, kNuvnPath);
    EXPECT_FALSE(run.inputExhausted);
    EXPECT_EQ(run.exec.exitCode, 0);
    ExpectDosScreenBack(ending);
}

}  // namespace
}  // namespace nuvtest::window
