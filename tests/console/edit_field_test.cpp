/*
 * Drives the field editors with scripted keys and checks the text, exit key, cursor and screen
 * they leave. Keys are queued before the edit call, which returns when one of them ends the field.
 * If the script runs out first, the wait throws InputExhausted, and tests use that to look at the
 * screen in the middle of editing. The first fixture covers the dialers' EditField(), the last one
 * the ResumableFieldEditor, whose behaviour depends on the exit key of the previous call.
 */
#include <gtest/gtest.h>

#include "console/edit_field.h"
#include "console_rig.h"
#include "virtual/virtual_event_loop.h"

namespace nuv {
namespace {

constexpr int kLeave = 0x1E;
constexpr int kEdit = 0x70;
// Row and column count from 1, as the screen calls take them. Captured cells and cursor positions
// count from 0, hence the kRow - 1 in the checks.
constexpr int kRow = 20;
constexpr int kColumn = 10;

// A field of the dialers at row 20, column 10, on a colour screen unless told.
class ConsoleEditFieldTest : public ::testing::Test {
  protected:
    explicit ConsoleEditFieldTest(pc::AdapterKind adapter = pc::AdapterKind::VgaColor)
        : rig(adapter) {}

    // Replaces only the text. The cursor column and exit key carry over from an earlier call in
    // the same test.
    void edit(std::string initial, int digitsOnly = 0, int upperCase = 0) {
        text = std::move(initial);
        EditField(rig.screen, text, textLength, exitKey, digitsOnly, upperCase, kLeave, kEdit, kRow,
                  kColumn, cursorColumn);
    }
    std::string shown(int width) { return rig.text(kRow, kColumn, width); }

    testing::ConsoleRig rig;
    std::string text;
    // A length no edit returns, so a test can tell that it was left alone.
    int textLength = -1;
    KeyCode exitKey = 0;
    int cursorColumn = kColumn;
};

// The character is stored, but the cursor has nowhere to go, so the field ends without Enter.
TEST_F(ConsoleEditFieldTest, CharacterInTheLastColumnEndsWithItsCode) {
    cursorColumn = kColumn + 3;
    rig.keyboard.type("q");
    edit("ABCD");
    EXPECT_EQ(exitKey, 'q');
    EXPECT_EQ(text, "ABCq");
    EXPECT_EQ(cursorColumn, kColumn + 3);
    EXPECT_EQ(textLength, 4);
}

TEST_F(ConsoleEditFieldTest, BackspaceOnTheFirstColumnEndsAndChangesNothing) {
    rig.keyboard.press("Backspace");
    edit("ABCD");
    EXPECT_EQ(exitKey, key_code::kBackspace);
    EXPECT_EQ(text, "ABCD");
    EXPECT_EQ(cursorColumn, kColumn);
}

TEST_F(ConsoleEditFieldTest, BackspaceElsewhereDeletesLeftOfTheCursor) {
    cursorColumn = kColumn + 2;
    rig.keyboard.press("Backspace").press("Enter");
    edit("ABCD");
    EXPECT_EQ(exitKey, key_code::kEnter);
    // B is removed, the rest moves left and a blank fills the end: the text keeps its width.
    EXPECT_EQ(text, "ACD ");
    EXPECT_EQ(cursorColumn, kColumn + 1);
}

TEST_F(ConsoleEditFieldTest, OverwriteModeReplacesAndMovesRight) {
    rig.keyboard.type("xy").press("Esc");
    edit("ABCD");
    EXPECT_EQ(exitKey, key_code::kEsc);
    EXPECT_EQ(text, "xyCD");
    EXPECT_EQ(cursorColumn, kColumn + 2);
}

TEST_F(ConsoleEditFieldTest, InsertModeFromATallCursorLosesTheLastCharacter) {
    rig.screen.SetCursorShape(3, 7);
    rig.keyboard.type("x").press("Enter");
    edit("ABCD");
    EXPECT_EQ(text, "xABC");
    EXPECT_EQ(rig.screen.GetCursorShape().start, 3);  // put back on leaving
}

TEST_F(ConsoleEditFieldTest, AHiddenCursorMeansOverwriteEvenWhenTall) {
    // Bit 0x20 of the start line hides the cursor, so the tall shape no longer counts as insert
    // mode.
    rig.screen.SetCursorShape(3 | 0x20, 7);
    rig.keyboard.type("x").press("Enter");
    edit("ABCD");
    EXPECT_EQ(text, "xBCD");
}

TEST_F(ConsoleEditFieldTest, InsTogglesTheModeAndTheCursorShape) {
    rig.keyboard.press("Ins");
    // Enter is left out on purpose: leaving the field would put the old cursor shape back.
    EXPECT_THROW(edit("ABCD"), pc::InputExhausted);
    pc::TextScreen s = rig.capture();
    EXPECT_EQ(s.cursorStart, 3);
    EXPECT_EQ(s.cursorEnd, 7);
}

TEST_F(ConsoleEditFieldTest, WhileEditingTheFieldHasTheEditColourAndTheCursorIsInIt) {
    // Two dots lie beyond the four-character field and must keep their text and colour.
    rig.screen.PrintAt("......", kRow, kColumn, 0x07);
    cursorColumn = 1;  // before the field: moved onto its first column
    EXPECT_THROW(edit("ab  "), pc::InputExhausted);
    pc::TextScreen s = rig.capture();
    EXPECT_EQ(s.cursorRow, kRow - 1);
    EXPECT_EQ(s.cursorColumn, kColumn - 1);
    EXPECT_EQ(s.cursorStart, 6);
    EXPECT_EQ(s.cursorEnd, 7);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.attribute(kRow - 1, kColumn - 1 + i), kEdit);
    EXPECT_EQ(s.text(kRow, kColumn, 6), "ab  ..");
    // Counted from 0, this is the first cell after the field.
    EXPECT_EQ(s.attribute(kRow - 1, kColumn + 3), 0x07);
}

TEST_F(ConsoleEditFieldTest, CursorColumnPastTheFieldStartsOnItsLastColumn) {
    cursorColumn = 70;
    rig.keyboard.press("Enter");
    edit("ABCD");
    EXPECT_EQ(cursorColumn, kColumn + 3);
}

TEST_F(ConsoleEditFieldTest, LeavingGivesTheWholeFieldTheLeaveColour) {
    rig.keyboard.press("Tab");
    edit("ABCD");
    EXPECT_EQ(exitKey, key_code::kTab);
    // The high byte of a cell is its colour, the low byte its character.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.cell(kRow, kColumn + i) >> 8, kLeave);
    EXPECT_EQ(rig.screen.GetCursorShape().start, 6);
}

TEST_F(ConsoleEditFieldTest, DelOnTheLastColumnBlanksIt) {
    cursorColumn = kColumn + 3;
    rig.keyboard.press("Del").press("Enter");
    edit("ABCD");
    EXPECT_EQ(text, "ABC ");
    // The length counts up to the last non-blank character, not the full width.
    EXPECT_EQ(textLength, 3);
}

TEST_F(ConsoleEditFieldTest, DelPullsTheRestLeft) {
    cursorColumn = kColumn + 1;
    rig.keyboard.press("Del").press("Enter");
    edit("ABCD");
    EXPECT_EQ(text, "ACD ");
    EXPECT_EQ(cursorColumn, kColumn + 1);
}

// End goes one past the last non-blank, but not out of the field: "ABCD" stays at offset 3 with
// length 4. Leading blanks count, so " B  " gives 2 for both.
struct EndCase {
    const char* text;
    int column;  // offset from the first column
    int length;
};

class ConsoleEndKeyTest : public ConsoleEditFieldTest,
                          public ::testing::WithParamInterface<EndCase> {};

TEST_P(ConsoleEndKeyTest, GoesPastTheLastNonBlankCharacter) {
    rig.keyboard.press("End").press("Enter");
    edit(GetParam().text);
    EXPECT_EQ(cursorColumn, kColumn + GetParam().column);
    EXPECT_EQ(textLength, GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(ConsoleFields, ConsoleEndKeyTest,
                         ::testing::Values(EndCase{"AB  ", 2, 2}, EndCase{"ABCD", 3, 4},
                                           EndCase{"    ", 0, 0}, EndCase{" B  ", 2, 2}));

TEST_F(ConsoleEditFieldTest, HomeLeftAndRightMoveWithinTheField) {
    cursorColumn = kColumn + 2;
    // From offset 2 the cursor goes to 0, 1, 2 and back to 1, where z replaces B.
    rig.keyboard.press("Home").press("Right").press("Right").press("Left").type("z").press("Enter");
    edit("ABCD");
    EXPECT_EQ(text, "AzCD");
}

TEST_F(ConsoleEditFieldTest, EdgesEndWithTheArrowKeys) {
    rig.keyboard.press("Left");
    edit("ABCD");
    EXPECT_EQ(exitKey, key_code::kLeft);
    cursorColumn = kColumn + 3;
    rig.keyboard.press("Right");
    edit("ABCD");
    EXPECT_EQ(exitKey, key_code::kRight);
    EXPECT_EQ(cursorColumn, kColumn + 3);
}

TEST_F(ConsoleEditFieldTest, OtherKeysEndWithTheirCodes) {
    // Each key must end the field by itself: with the script empty, another key wait would throw.
    for (const char* name : {"F1", "Up", "Down", "PgDn", "Ctrl+Home", "Ctrl+A"}) {
        rig.keyboard.press(name);
        edit("ABCD");
        SCOPED_TRACE(name);
        EXPECT_EQ(text, "ABCD");
    }
    rig.keyboard.press("F3");
    edit("ABCD");
    EXPECT_EQ(exitKey, key_code::kF3);
    rig.keyboard.press("Ctrl+A");
    edit("ABCD");
    EXPECT_EQ(exitKey, 1);
}

TEST_F(ConsoleEditFieldTest, AltCThenAltRBringsBackTheText) {
    cursorColumn = kColumn + 2;
    rig.keyboard.press("Alt+C");
    // Alt+C has blanked the field and moved the cursor to its first column when the script ends.
    EXPECT_THROW(edit("ABCD"), pc::InputExhausted);
    EXPECT_EQ(shown(4), "    ");
    EXPECT_EQ(rig.capture().cursorColumn, kColumn - 1);

    rig.keyboard.press("Alt+C").type("xy").press("Alt+R").press("Enter");
    edit("ABCD");
    EXPECT_EQ(text, "ABCD");
    // Alt+C goes to offset 0 and x and y advance it to 2, where it remains.
    EXPECT_EQ(cursorColumn, kColumn + 2);  // Alt+R leaves the cursor where it was
}

TEST_F(ConsoleEditFieldTest, UpperCaseIsShownTypedAndReturned) {
    // End lands on the blank in the last column, so the typed d ends the field at once, as D.
    rig.keyboard.press("End").type("d").press("Enter");
    edit("abc ", 0, 1);
    EXPECT_EQ(exitKey, 'D');
    EXPECT_EQ(text, "ABCD");

    rig.keyboard.press("Enter");
    edit("abc ", 0, 1);
    EXPECT_EQ(text, "ABC ");
}

TEST_F(ConsoleEditFieldTest, FlagsCountOnlyWithLowByteOne) {
    rig.keyboard.type("ab").press("Enter");
    // The value is non-zero but its low byte is 0, so both flags are off: letters are accepted and
    // stay lower case.
    edit("    ", 0x0100, 0x0100);
    EXPECT_EQ(text, "ab  ");
}

TEST_F(ConsoleEditFieldTest, DigitsOnlyAcceptsNumberCharacters) {
    rig.screen.SetCursorShape(3, 7);  // insert, so every accepted key moves the text on
    rig.keyboard.type("a1Ez+x-.e9q").press("Enter");
    edit("          ", 1);
    // Of the eleven keys a, z, x and q are refused; the seven accepted ones allow either case of
    // the exponent letter.
    EXPECT_EQ(text, "1E+-.e9   ");
    EXPECT_EQ(textLength, 7);
}

TEST_F(ConsoleEditFieldTest, AnEmptyTextReturnsAtOnce) {
    // Arbitrary values that must come back unchanged. No key is scripted, so waiting for one would
    // throw.
    exitKey = 1234;
    cursorColumn = 55;
    auto before = rig.capture().cells;
    edit("");
    EXPECT_EQ(exitKey, 1234);
    EXPECT_EQ(cursorColumn, 55);
    EXPECT_EQ(textLength, -1);
    EXPECT_EQ(rig.capture().cells, before);
}

class ConsoleMonochromeEditFieldTest : public ConsoleEditFieldTest {
  protected:
    // The adapter has to be passed through the constructor, because the rig is built with it
    // before the test body runs.
    ConsoleMonochromeEditFieldTest() : ConsoleEditFieldTest(pc::AdapterKind::Monochrome) {}
};

TEST_F(ConsoleMonochromeEditFieldTest, CursorShapesSuitTheMonochromeCharacterCell) {
    EXPECT_THROW(edit("ABCD"), pc::InputExhausted);
    EXPECT_EQ(rig.capture().cursorStart, 12);
    EXPECT_EQ(rig.capture().cursorEnd, 13);
    rig.keyboard.press("Ins");
    EXPECT_THROW(edit("ABCD"), pc::InputExhausted);
    EXPECT_EQ(rig.capture().cursorStart, 6);
    EXPECT_EQ(rig.capture().cursorEnd, 13);
}

// The configuration program's variant, with its resume modes.
class ConsoleResumableFieldEditorTest : public ::testing::Test {
  protected:
    // lastKey is not reset here, since its value on entry selects the mode: 1 and 2 resume the
    // earlier edit, while other values start afresh.
    void edit(std::string initial, int column = kColumn) {
        text = std::move(initial);
        editor.EditField(text, textLength, lastKey, 0, 0, kLeave, kEdit, kRow, column);
    }

    testing::ConsoleRig rig;
    // Must be declared after rig, whose screen it takes. One editor serves the whole test, so it
    // can remember the earlier call.
    ResumableFieldEditor editor{rig.screen};
    std::string text;
    int textLength = 0;
    KeyCode lastKey = 0;
};

TEST_F(ConsoleResumableFieldEditorTest, AFreshStartWritesTheTextAndStartsOnTheFirstColumn) {
    rig.keyboard.press("End").press("Ctrl+A");
    edit("AB   ");
    EXPECT_EQ(lastKey, 1);
    // Without this the 1 left by Ctrl+A would make the next call resume instead of starting
    // afresh.
    lastKey = 13;
    rig.keyboard.type("z").press("Enter");
    edit("QRST ");
    EXPECT_EQ(text, "zRST ");
}

TEST_F(ConsoleResumableFieldEditorTest, ModeOneResumesTheScreenAndTheCursor) {
    rig.keyboard.type("xy").press("Ctrl+A");
    edit("ABCDE");
    EXPECT_EQ(lastKey, 1);
    EXPECT_EQ(text, "xyCDE");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.cell(kRow, kColumn + i) >> 8, kLeave);

    rig.screen.PrintAt("12345", kRow, kColumn, 255);  // what the caller shows stays
    rig.keyboard.type("z");
    EXPECT_THROW(edit("ABCDE"), pc::InputExhausted);
    // The cursor resumes at offset 2, after x and y. The ABCDE passed in is not written to the
    // screen; only z is.
    EXPECT_EQ(rig.text(kRow, kColumn, 5), "12z45");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.cell(kRow, kColumn + i) >> 8, kEdit);
}

TEST_F(ConsoleResumableFieldEditorTest, ModeTwoPutsTheCursorOnTheColumnArgument) {
    rig.keyboard.type("x").press("Ctrl+B");
    edit("ABCDE");
    EXPECT_EQ(lastKey, 2);
    rig.keyboard.type("w").press("Enter");
    // Here the column is a cursor position and the field stays where it was: offset 3 turns the
    // remembered xBCDE into xBCwE.
    edit("ABCDE", kColumn + 3);
    EXPECT_EQ(text, "xBCwE");

    // The Enter that ended the last call is replaced to ask for mode two again.
    lastKey = 2;
    rig.keyboard.type("v").press("Enter");
    edit("ABCDE", 1);  // before the field: onto its first column
    EXPECT_EQ(text, "vBCwE");
}

TEST_F(ConsoleResumableFieldEditorTest, ResumeWithoutAnEarlierCallStartsAfresh) {
    // Asks to resume although this editor has no earlier edit to go back to.
    lastKey = 1;
    rig.keyboard.press("Enter");
    edit("ABCDE");
    EXPECT_EQ(rig.text(kRow, kColumn, 5), "ABCDE");
    EXPECT_EQ(lastKey, key_code::kEnter);
}

}  // namespace
}  // namespace nuv
