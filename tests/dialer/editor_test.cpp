/*
 * Drives the directory editor through scripted key presses and then checks what the run left in
 * the table, on the screen and in TEST.DIR; a second group calls the sort directly on a table.
 * Keys are queued before the run, and F7 switches from View to Edit. A script that ends without
 * Esc leaves the editor open, so its screen can be read. Edits go from the field to the table when
 * the cursor leaves the entry, and reach the file only on a save. DirectoryChanged is -1 while the
 * table holds unsaved changes and 0 otherwise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialer/dialer_window_rig.h"
#include "dialer/editor.h"
#include "dialer/window_layout.h"
#include "entries/directory_table.h"
#include "entries/entry_sort.h"

namespace nuvtest::directory {
namespace {

// Already in name order (alpha, bravo, charlie), which the test that sorts a sorted directory
// relies on.
const std::vector<std::string> kThree = {
    Entry("AA", "alpha one", "first", "111"),
    Entry("BB", "bravo two", "second", "222"),
    Entry("CC", "charlie three", "third", "333"),
};

// Works on its own copy and overwrites in place, as typing in the field does, so the entry keeps
// its 74 characters: "AA" with "XY" changes only the first two bytes.
std::string WithInitials(std::string entry, std::string_view initials) {
    entry.replace(0, initials.size(), initials);
    return entry;
}

TEST(DirectoryEditor, TypingOverAnEntryAndDownStoresItAndMovesOn) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7").type("XY").press("Down").press("Esc");
    rig.run();
    EXPECT_EQ(rig.entries(),
              (std::vector<std::string>{WithInitials(kThree[0], "XY"), kThree[1], kThree[2]}));
    EXPECT_EQ(rig.table().DirectoryChanged, -1);
    EXPECT_EQ(rig.current(), 1);
    EXPECT_EQ(rig.file("TEST.DIR"), DirectoryFile(kThree));  // only memory changed
    EXPECT_EQ(rig.modeWord(), "View");
    EXPECT_EQ(rig.text(25, 3, 6), "F1:Hlp");
    EXPECT_EQ(rig.beeps(), 0);
}

// The field is compared with the stored entry, not the keys counted: retyping "AA" over "AA" must
// leave the directory unmarked.
TEST(DirectoryEditor, TypingTheSameTextBackChangesNothing) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7").type("AA").press("Down").press("Esc");
    rig.run();
    EXPECT_EQ(rig.entries(), kThree);
    EXPECT_EQ(rig.table().DirectoryChanged, 0);
}

// An emptied field never replaces an existing entry. Down still moves on to index 1, and the old
// text stays in the table.
TEST(DirectoryEditor, ClearedFieldIsNotStored) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7").press("Alt+C").press("Down").press("Esc");
    rig.run();
    EXPECT_EQ(rig.entries(), kThree);
    EXPECT_EQ(rig.table().DirectoryChanged, 0);
    EXPECT_EQ(rig.current(), 1);
}

// Screen and table differ here on purpose: Enter keeps the blank field in view while the entry
// keeps its text. The screen's cursorColumn counts from 0, hence the + 1 to compare it with column
// 4, where the field starts.
TEST(DirectoryEditor, ClearedFieldStaysBlankOnScreenAfterEnter) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7").press("Alt+C").press("Enter");
    rig.run();
    EXPECT_EQ(rig.text(20, 4, 74), std::string(74, ' '));
    EXPECT_EQ(rig.entries(), kThree);
    EXPECT_EQ(rig.rig.screen().cursorColumn + 1, 4);
}

TEST(DirectoryEditor, AltRPutsBackTheTextTheFieldStartedWith) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7").type("XY").press("Alt+R").press("Down").press("Esc");
    rig.run();
    EXPECT_EQ(rig.entries(), kThree);
}

// One way of leaving an entry just added. F3 inserts the blank entry before the current one, so it
// takes index 1 and "bravo two" moves to index 2.
struct AddCase {
    const char* name;
    std::vector<std::string> keys;  // after Down (second entry) and F7, F3
    std::vector<std::string> entries;
    int current;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure message instead of the struct's bytes.
void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

class DirectoryEditorAdd : public ::testing::TestWithParam<AddCase> {};

// The closing Esc is pressed for each case, so "LeftBlankWithEsc" needs no keys of its own.
// DirectoryChanged is -1 even when the blank entry was dropped again and the entries equal the
// original three.
TEST_P(DirectoryEditorAdd, OnTheSecondOfThree) {
    const AddCase& c = GetParam();
    DialerWindowRig rig(kThree);
    rig.keys().press("Down").press("F7").press("F3");
    for (const std::string& key : c.keys) rig.keys().press(key);
    rig.keys().press("Esc");
    rig.run();
    EXPECT_EQ(rig.entries(), c.entries);
    EXPECT_EQ(rig.current(), c.current);
    EXPECT_EQ(rig.table().DirectoryChanged, -1);
    EXPECT_EQ(rig.beeps(), 0);
}

// A dropped blank lets "bravo two" fall back to index 1, so Down ends there and not at 2, while Up
// goes to 0. A filled entry stays at index 1, and Down then reaches "bravo two" at 2. The names
// become test name suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Editor, DirectoryEditorAdd,
    ::testing::Values(
        AddCase{"LeftBlankWithDown", {"Down"}, kThree, 1},
        AddCase{"LeftBlankWithUp", {"Up"}, kThree, 0}, AddCase{"LeftBlankWithEsc", {}, kThree, 1},
        // F4 deletes the blank entry once, not twice.
        AddCase{"LeftBlankWithF4", {"F4"}, kThree, 1},
        AddCase{"Filled",
                {"D", "D", "Down"},
                {kThree[0], WithInitials(std::string(74, ' '), "DD"), kThree[1], kThree[2]},
                2}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST(DirectoryEditor, BlankAddLeftWithEnterShowsTheEntryNowCurrent) {
    DialerWindowRig rig(kThree);
    rig.keys().press("Down").press("F7").press("F3").press("Enter");
    rig.run();
    EXPECT_EQ(rig.entries(), kThree);
    EXPECT_EQ(rig.current(), 1);
    // The field holds the entry it now edits, so typing goes where it shows.
    EXPECT_EQ(rig.text(20, 4, 74), kThree[1]);
}

// Four entries give LastSlot 10, the entry count plus 6. A new entry is 74 spaces, unlike the
// unused slots beyond the last entry, which hold NUL bytes.
TEST(DirectoryEditor, AddShowsTheBlankEntryBetweenItsNeighbours) {
    DialerWindowRig rig(kThree);
    rig.keys().press("Down").press("F7").press("F3");
    rig.run();
    EXPECT_EQ(rig.text(19, 4, 74), kThree[0]);
    EXPECT_EQ(rig.text(20, 4, 74), std::string(74, ' '));
    EXPECT_EQ(rig.text(21, 4, 74), kThree[1]);
    EXPECT_EQ(rig.table().LastSlot, 10);
}

// End pressed before F7 selects the last entry; inside the editor it would only move the cursor
// within the field. With index 2 deleted, the current index has to drop to 1, and row 21 then
// shows an unused slot's NUL bytes.
TEST(DirectoryEditor, DeletingTheLastEntryMakesTheNewLastCurrent) {
    DialerWindowRig rig(kThree);
    rig.keys().press("End").press("F7").press("F4").press("Esc");
    rig.run();
    EXPECT_EQ(rig.entries(), (std::vector<std::string>{kThree[0], kThree[1]}));
    EXPECT_EQ(rig.current(), 1);
    EXPECT_EQ(rig.table().DirectoryChanged, -1);
    EXPECT_EQ(rig.text(20, 4, 74), kThree[1]);
    EXPECT_EQ(rig.text(21, 4, 74), std::string(74, '\0'));
}

TEST(DirectoryEditor, DeletingInTheMiddleKeepsThePosition) {
    DialerWindowRig rig(kThree);
    rig.keys().press("Down").press("F7").press("F4").press("Esc");
    rig.run();
    EXPECT_EQ(rig.entries(), (std::vector<std::string>{kThree[0], kThree[2]}));
    EXPECT_EQ(rig.current(), 1);
}

// The editor needs an entry to stand on, so F4 on the only one is refused with a beep and nothing
// is marked as changed.
TEST(DirectoryEditor, TheOnlyEntryCannotBeDeleted) {
    DialerWindowRig rig({kThree[0]});
    rig.keys().press("F7").press("F4").press("Esc");
    rig.run();
    EXPECT_EQ(rig.entries(), (std::vector<std::string>{kThree[0]}));
    EXPECT_EQ(rig.table().DirectoryChanged, 0);
    EXPECT_EQ(rig.beeps(), 1);
}

// Bytes are compared without folding case: "Alpha" (0x41 first) comes before "alpha" (0x61), and
// both before "beta". The current entry goes from index 2 to 0 whatever entry was being edited.
TEST(DirectoryEditor, SortOrdersByNameBytesAndGoesToTheFirst) {
    std::vector<std::string> names = {Entry("B", "beta"), Entry("A1", "Alpha"),
                                      Entry("A2", "alpha")};
    DialerWindowRig rig(names);
    rig.keys().press("End").press("F7").press("F5");
    rig.run();
    EXPECT_EQ(rig.entries(), (std::vector<std::string>{names[1], names[2], names[0]}));
    EXPECT_EQ(rig.current(), 0);
    EXPECT_EQ(rig.table().DirectoryChanged, -1);
    EXPECT_EQ(rig.text(20, 4, 74), names[1]);
    EXPECT_EQ(rig.modeWord(), "Edit");
}

// The flag is set by the sort command itself, not by comparing the order before and after.
TEST(DirectoryEditor, SortOfASortedDirectoryStillMarksItChanged) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7").press("F5").press("Esc");
    rig.run();
    EXPECT_EQ(rig.entries(), kThree);
    EXPECT_EQ(rig.table().DirectoryChanged, -1);
}

struct TabCase {
    int rightPresses;  // from column 4
    int expectedColumn;
};
void PrintTo(const TabCase& c, std::ostream* os) {
    *os << c.rightPresses << " to the right, then Tab";
}

class DirectoryEditorTab : public ::testing::TestWithParam<TabCase> {};

// The field starts at column 4, so 3 presses of Right put the cursor on column 7 before Tab.
TEST_P(DirectoryEditorTab, MovesTheCursorToTheNextStop) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7");
    for (int i = 0; i < GetParam().rightPresses; ++i) rig.keys().press("Right");
    rig.keys().press("Tab");
    rig.run();
    EXPECT_EQ(rig.rig.screen().cursorColumn + 1, GetParam().expectedColumn);
    EXPECT_EQ(rig.modeWord(), "Edit");
    EXPECT_EQ(rig.entries(), kThree);
}

// The cases lie on both sides of each switch: columns 6 and 7, 33 and 34, 60 and 61, 61 and 62.
// From 62 on the rule answers 1, which lies left of the field, and the cursor ends on the field's
// first column, 4.
INSTANTIATE_TEST_SUITE_P(Editor, DirectoryEditorTab,
                         ::testing::Values(TabCase{0, 10}, TabCase{2, 10}, TabCase{3, 37},
                                           TabCase{4, 37}, TabCase{29, 37}, TabCase{30, 64},
                                           TabCase{36, 64}, TabCase{56, 64}, TabCase{57, 61},
                                           TabCase{58, 4}, TabCase{66, 4}));

// The rule moves on to the next stop three columns early: from 7 it skips 10, and from 34 it skips
// 37. Column 61 answers itself, and columns after it answer 1.
TEST(DirectoryEditor, TabRule) {
    const std::vector<std::pair<int, int>> cases = {{4, 10},  {6, 10},  {7, 37},  {8, 37},
                                                    {33, 37}, {34, 64}, {40, 64}, {60, 64},
                                                    {61, 61}, {62, 1},  {70, 1},  {77, 1}};
    for (auto [from, to] : cases) EXPECT_EQ(nuv::NextTabColumn(from), to) << "from " << from;
}

// After "XY" the cursor is on column 6, and Tab takes it to 10, which is byte 6 of the entry.
// "Zed" overwrites three bytes there, so "alpha one" becomes "Zedha one".
TEST(DirectoryEditor, TabKeepsWhatWasTypedInTheField) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7").type("XY").press("Tab").type("Zed").press("Down").press("Esc");
    rig.run();
    std::string expected = WithInitials(kThree[0], "XY");
    expected.replace(6, 3, "Zed");
    EXPECT_EQ(rig.entry(0), expected);
}

struct MoveCase {
    const char* name;
    std::vector<std::string> keys;  // after F7 on the first of ten entries
    int current;
};
void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

class DirectoryEditorMoves : public ::testing::TestWithParam<MoveCase> {};

std::vector<std::string> TenEntries() {
    std::vector<std::string> entries;
    for (int i = 0; i < 10; ++i) {
        entries.push_back(Entry(std::string(1, static_cast<char>('A' + i)),
                                "Person " + std::to_string(i), "", std::to_string(100 + i)));
    }
    return entries;
}

// Row 20 must show the current entry after each move, and running into either end is silent.
TEST_P(DirectoryEditorMoves, KeepTheCurrentEntryInTheTable) {
    DialerWindowRig rig(TenEntries());
    rig.keys().press("F7");
    for (const std::string& key : GetParam().keys) rig.keys().press(key);
    rig.run();
    EXPECT_EQ(rig.current(), GetParam().current);
    EXPECT_EQ(rig.text(20, 4, 74), rig.entry(GetParam().current));
    EXPECT_EQ(rig.beeps(), 0);
}

// A page is six entries: 0 to 6, then held at 9; upwards 9 to 3, then held at 0.
INSTANTIATE_TEST_SUITE_P(
    Editor, DirectoryEditorMoves,
    ::testing::Values(MoveCase{"UpOnTheFirstStays", {"Up"}, 0},
                      MoveCase{"DownOnTheLastStays", {"Ctrl+End", "Down"}, 9},
                      MoveCase{"PgDn", {"PgDn"}, 6},
                      MoveCase{"PgDnStopsAtTheLast", {"PgDn", "PgDn"}, 9},
                      MoveCase{"PgUpStopsAtTheFirst", {"Ctrl+End", "PgUp", "PgUp"}, 0},
                      MoveCase{"PgUp", {"Ctrl+End", "PgUp"}, 3},
                      MoveCase{"CtrlEndAndCtrlHome", {"Ctrl+End", "Up", "Ctrl+Home"}, 0},
                      // Home and End move within the field only.
                      MoveCase{"HomeAndEndStayOnTheEntry", {"Down", "End", "Home"}, 1}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// The 74-character field covers columns 4 to 77, so End goes to its last column rather than past
// it.
TEST(DirectoryEditor, EndPutsTheCursorOnTheLastColumnBehindTheNumber) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7").press("End");
    rig.run();
    EXPECT_EQ(rig.rig.screen().cursorColumn + 1, 77);
}

TEST(DirectoryEditor, ScreenKeyLineAndRows) {
    DialerWindowRig rig(kThree);
    rig.keys().press("Down").press("F7");
    rig.run();
    std::string line = "       F2:Save  F3:Add  F4:Del  F5:Sort  AltC:Clear  AltR:Rest ";
    line += nuv::cp437::kMiddleDot;
    line += " Esc:Exit       ";
    EXPECT_EQ(rig.text(25, 1, 80), line);
    // First and last screen columns, counted from 1 and inclusive, of each key name in the line
    // above; "F2" follows seven blanks and so takes 8 and 9. Changing the wording of the line
    // shifts these ranges.
    const std::vector<std::pair<int, int>> keyNames = {{8, 9},   {17, 18}, {25, 26}, {33, 34},
                                                       {42, 45}, {54, 57}, {66, 68}};
    for (int column = 1; column <= 80; ++column) {
        bool isKey = false;
        for (auto [first, last] : keyNames) isKey = isKey || (column >= first && column <= last);
        EXPECT_EQ(rig.attribute(25, column), isKey ? kKeys : kGeneral) << "column " << column;
    }
    EXPECT_EQ(rig.modeWord(), "Edit");
    // The table shows seven rows with the current entry on row 20. Entry text fills columns 4 to
    // 77, leaving 3 and 78 as blank padding that still carries the row's attribute.
    for (int row = 17; row <= 23; ++row) {
        for (int column = 3; column <= 78; ++column) {
            EXPECT_EQ(rig.attribute(row, column), row == 20 ? kEdit : kGeneral)
                << row << "," << column;
        }
        EXPECT_EQ(rig.character(row, 3), ' ');
        EXPECT_EQ(rig.character(row, 78), ' ');
    }
    EXPECT_EQ(rig.text(19, 4, 74), kThree[0]);
    EXPECT_EQ(rig.text(20, 4, 74), kThree[1]);
    EXPECT_EQ(rig.text(21, 4, 74), kThree[2]);
    EXPECT_EQ(rig.text(20, 2, 1), "\xAF");  // the bar's markers stay
}

// No Down comes before F2, so the save has to take in the text still in the field. It also clears
// the changed flag and stays in the editor on the same entry.
TEST(DirectoryEditor, F2SavesTheDirectoryWithTheEditedEntry) {
    DialerWindowRig rig(kThree);
    rig.keys().press("Down").press("F7").type("XY").press("F2");
    rig.run();
    EXPECT_EQ(rig.file("TEST.DIR"),
              DirectoryFile({kThree[0], WithInitials(kThree[1], "XY"), kThree[2]}));
    EXPECT_EQ(rig.table().DirectoryChanged, 0);
    EXPECT_EQ(rig.current(), 1);
    EXPECT_EQ(rig.modeWord(), "Edit");
}

// The disk fills up during the save. The old file must still be complete afterwards, and the flag
// must stay -1 so that the edits still count as unsaved.
TEST(DirectoryEditor, SaveThatFailsSaysSoAndKeepsTheChanges) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7").type("XY").press("Down").press("F2");
    rig.rig.faults().diskFullAfter(100);
    rig.run();
    EXPECT_EQ(rig.file("TEST.DIR"), DirectoryFile(kThree));
    EXPECT_EQ(rig.table().DirectoryChanged, -1);
    EXPECT_EQ(rig.beeps(), 1);
    EXPECT_EQ(rig.text(20, 10, 37), "Directory Not Saved  \xFE  Press Any Key");
}

TEST(DirectoryEditor, LeavingWithChangesAsksNothingUntilTheDialerEnds) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7").type("XY").press("Down").press("Esc");
    rig.run();
    EXPECT_EQ(rig.modeWord(), "View");
    EXPECT_EQ(rig.text(20, 4, 74), kThree[1]);
}

// Esc is pressed with "XY" still in the field; it stores the text like Down does, which is why F10
// finds something to save.
TEST(DirectoryEditor, TheSaveQuestionComesWhenTheDialerIsLeft) {
    DialerWindowRig rig(kThree);
    rig.keys().press("F7").type("XY").press("Esc").press("F10");
    rig.run();
    EXPECT_EQ(rig.text(20, 10, 22), "Save Directory (y/n) ?");
}

// Returns the contents of a directory file, not a list of entries, so that the dialer loads the
// entries itself.
std::string ManyEntries(int count) {
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i) entries.push_back(Entry("N", "Name " + std::to_string(i)));
    return DirectoryFile(entries);
}

// 800 entries is the limit; at that size F3 beeps and inserts nothing.
TEST(DirectoryEditor, AddIntoAFullDirectoryBeeps) {
    DialerWindowRig rig({});
    rig.writeFile("TEST.DIR", ManyEntries(800));
    rig.keys().press("F7").press("F3").press("Esc");
    rig.run();
    EXPECT_EQ(rig.table().entryCount(), 800);
    EXPECT_EQ(rig.table().DirectoryChanged, 0);
    EXPECT_EQ(rig.beeps(), 1);
}

// The insert goes in at index 0, pushing the other 799 up by one. 800 entries make LastSlot 806,
// and Ctrl+End lands on index 799.
TEST(DirectoryEditor, AddTakesTheLastPlace) {
    DialerWindowRig rig({});
    rig.writeFile("TEST.DIR", ManyEntries(799));
    rig.keys().press("F7").press("F3").type("New").press("Ctrl+End").press("Esc");
    rig.run();
    EXPECT_EQ(rig.table().entryCount(), 800);
    EXPECT_EQ(rig.table().LastSlot, 806);
    EXPECT_EQ(rig.entry(0).substr(0, 3), "New");
    EXPECT_EQ(rig.current(), 799);
    EXPECT_EQ(rig.beeps(), 0);
}

// With nothing to edit, F7 starts a blank entry by itself, without F3, and Esc stores what was
// typed.
TEST(DirectoryEditor, EmptyDirectoryOpensOnANewEntry) {
    DialerWindowRig rig({});
    rig.keys().press("F7").type("ZZ").press("Esc");
    rig.run();
    EXPECT_EQ(rig.entries(), (std::vector<std::string>{WithInitials(std::string(74, ' '), "ZZ")}));
    EXPECT_EQ(rig.table().DirectoryChanged, -1);
    EXPECT_EQ(rig.current(), 0);
}

// Dropping the blank leaves no entry to edit, so Down alone returns to View. Unlike a blank
// dropped from a directory with entries, this leaves the changed flag at 0.
TEST(DirectoryEditor, EmptyDirectoryLeftBlankStaysEmptyAndUnchanged) {
    DialerWindowRig rig({});
    rig.keys().press("F7").press("Down");
    rig.run();
    EXPECT_EQ(rig.table().entryCount(), 0);
    EXPECT_EQ(rig.table().DirectoryChanged, 0);
    EXPECT_EQ(rig.table().CurrentEntry, nuv::kFirstEntrySlot);
    EXPECT_EQ(rig.modeWord(), "View");
    EXPECT_EQ(rig.text(25, 3, 6), "F1:Hlp");
}

// Entries named by their sort key, told apart by their initials.
std::string Keyed(std::string_view initials, const std::string& name) {
    return Entry(initials, name);
}

// Entries start at slot 4 and three unused slots follow the last one, so four entries fill slots 4
// to 7 and LastSlot is 10. The loops below therefore stop at LastSlot - 3.
void Fill(nuv::DirectoryTable& table, const std::vector<std::string>& entries) {
    table.LastSlot = static_cast<int16_t>(entries.size() + 6);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        table.setSlot(static_cast<int>(i) + nuv::kFirstEntrySlot, entries[i]);
    }
}

// The sort is not stable: A1 goes in before A2 but comes out after it. This pins the exact order
// for equal keys, so a stable sort put in its place would fail here.
TEST(EntrySort, EqualKeysComeOutInThisQuicksortsOrder) {
    nuv::DirectoryTable table(nuv::kNonResidentSlots);
    Fill(table, {Keyed("B1", "B"), Keyed("A1", "A"), Keyed("B2", "B"), Keyed("A2", "A")});
    nuv::SortEntries(table);
    std::vector<std::string> initials;
    for (int s = 4; s <= table.LastSlot - 3; ++s) initials.emplace_back(table.slot(s).substr(0, 2));
    EXPECT_EQ(initials, (std::vector<std::string>{"A2", "A1", "B1", "B2"}));
}

TEST(EntrySort, OnlyTheFirstTwentyNameCharactersCountAndBlanksSortFirst) {
    nuv::DirectoryTable table(nuv::kNonResidentSlots);
    // The two differ only in the 21st character of the name.
    std::string longer = Keyed("L1", "A" + std::string(19, 'a') + "z");
    // Twenty characters, "A" and nineteen "a", are the same in both names, so their keys are
    // equal. Their order at indexes 2 and 3 is left unchecked.
    std::string shorter = Keyed("L2", "A" + std::string(19, 'a') + "a");
    Fill(table, {Keyed("X", "a"), Keyed("Y", "A "), Keyed("Z", "A0"), longer, shorter});
    nuv::SortEntries(table);
    std::vector<std::string> initials;
    for (int s = 4; s <= table.LastSlot - 3; ++s) initials.emplace_back(table.slot(s).substr(0, 2));
    // "A " < "A0" < "Aaa..." (equal keys for L1 and L2) < "a".
    EXPECT_EQ(initials[0], "Y ");
    EXPECT_EQ(initials[1], "Z ");
    EXPECT_EQ(initials[4], "X ");
    EXPECT_EQ(table.slot(3), std::string(74, '\0'));  // the blank slots stay as they are
    EXPECT_EQ(table.slot(9), std::string(74, '\0'));
}

TEST(EntrySort, HighBytesSortAfterLetters) {
    nuv::DirectoryTable table(nuv::kResidentSlots);
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // "b" and "e" would become part of it. Compared as a signed char, 0x81 would be negative and
    // sort before "z".
    Fill(table, {Keyed("1",
                       "\x81"
                       "ber"),
                 Keyed("2", "zebra")});
    nuv::SortEntries(table);
    EXPECT_EQ(table.slot(4).substr(0, 1), "2");
}

TEST(EntrySort, FullDirectoryWithManyEqualKeysEndsSorted) {
    nuv::DirectoryTable table(nuv::kNonResidentSlots);
    std::vector<std::string> entries;
    // A fixed seed and wrapping 32-bit arithmetic give the same input on each run. The high bits
    // are used because the low bits of such a generator repeat after short periods. Seven possible
    // names over 800 entries give long runs of equal keys.
    uint32_t seed = 12345;
    for (int i = 0; i < 800; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::string name(1, static_cast<char>('A' + (seed >> 16) % 7));
        entries.push_back(Keyed(std::to_string(i), name));
    }
    Fill(table, entries);
    nuv::SortEntries(table);
    std::vector<std::string> sorted;
    for (int s = 4; s <= table.LastSlot - 3; ++s) sorted.emplace_back(table.slot(s));
    // Only the key, the 20 name bytes from byte 6, has to be in order. Entries with equal keys may
    // come in any order here, so both lists are then sorted as whole strings before they are
    // compared.
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.compare(6, 20, b, 6, 20) < 0;
    }));
    std::sort(entries.begin(), entries.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, entries);  // the same entries, none lost or doubled
}

}  // namespace
}  // namespace nuvtest::directory
