/*
 * Pins down the slot arithmetic of the in-memory directory: entries start at slot 4 and LastSlot
 * is the entry count plus 6, so an empty table has 6 and a full one of 100 has 106. No table is
 * shared between tests, so they can run in any order. Slots never written hold NULs while padded
 * text ends in blanks, and IsBlank accepts both, which is why some checks compare exact bytes and
 * others only ask IsBlank.
 */
#include <gtest/gtest.h>

#include <string>

#include "directory/directory_file.h"
#include "entries/directory_table.h"

namespace nuv {
namespace {

std::string entry(std::string_view text) {
    std::string e(text);
    e.resize(kEntryWidth, ' ');
    return e;
}

TEST(DirectoryTable, StartsEmptyAndNulFilled) {
    DirectoryTable resident(kResidentSlots);
    DirectoryTable nonResident(kNonResidentSlots);
    EXPECT_EQ(resident.capacity(), 100);
    EXPECT_EQ(nonResident.capacity(), 800);
    EXPECT_EQ(resident.maxLastSlot(), 106);
    EXPECT_EQ(nonResident.maxLastSlot(), 806);
    EXPECT_EQ(nonResident.LastSlot, 6);
    EXPECT_EQ(nonResident.CurrentEntry, 4);
    EXPECT_EQ(nonResident.DirectoryChanged, 0);
    EXPECT_EQ(nonResident.slot(806), std::string(kEntryWidth, '\0'));
    EXPECT_EQ(nonResident.slot(0), std::string(kEntryWidth, '\0'));
}

TEST(DirectoryTable, SetSlotPadsAndCuts) {
    DirectoryTable table(kResidentSlots);
    table.setSlot(4, "0123456789");
    EXPECT_EQ(table.slot(4), entry("0123456789"));
    table.setSlot(5, std::string(100, 'x'));
    EXPECT_EQ(table.slot(5), std::string(kEntryWidth, 'x'));
    EXPECT_EQ(table.slot(6), std::string(kEntryWidth, '\0'));
}

TEST(DirectoryTable, InsertAndDeleteMoveTheFollowingSlots) {
    DirectoryTable table(kResidentSlots);
    table.setSlot(4, "A");
    table.setSlot(5, "B");
    table.setSlot(6, "C");
    table.LastSlot = 9;
    // Three entries give LastSlot 9, and inserting at 5 moves B and C down one slot and makes it
    // 10. The delete at 4 then takes A away, so the blank slot slides into its place.
    ASSERT_TRUE(table.insertEntry(5));
    EXPECT_EQ(table.LastSlot, 10);
    EXPECT_EQ(table.slot(4), entry("A"));
    EXPECT_EQ(table.slot(5), entry(""));
    EXPECT_EQ(table.slot(6), entry("B"));
    EXPECT_EQ(table.slot(7), entry("C"));
    EXPECT_EQ(IsBlank(table.slot(8)), -1);
    EXPECT_EQ(IsBlank(table.slot(10)), -1);

    table.deleteEntry(4);
    EXPECT_EQ(table.LastSlot, 9);
    EXPECT_EQ(table.slot(4), entry(""));
    EXPECT_EQ(table.slot(5), entry("B"));
    EXPECT_EQ(table.slot(6), entry("C"));
    for (int s = 7; s <= 9; ++s) EXPECT_EQ(IsBlank(table.slot(s)), -1) << s;
}

TEST(DirectoryTable, InsertRefusesAFullTable) {
    DirectoryTable table(kResidentSlots);
    // One below the maximum of 106, so there is room for exactly one more insert; the second is
    // refused and must leave the table as it was.
    table.LastSlot = 105;
    EXPECT_TRUE(table.insertEntry(4));
    EXPECT_EQ(table.LastSlot, 106);
    table.setSlot(4, "keep");
    EXPECT_FALSE(table.insertEntry(4));
    EXPECT_EQ(table.LastSlot, 106);
    EXPECT_EQ(table.slot(4), entry("keep"));
}

TEST(DirectoryTable, ClearPutsBackNulsAndTheStartValues) {
    DirectoryTable table(kNonResidentSlots);
    table.setSlot(4, "A");
    table.LastSlot = 7;
    table.CurrentEntry = 4;
    table.DirectoryChanged = -1;
    table.clear();
    EXPECT_EQ(table.slot(4), std::string(kEntryWidth, '\0'));
    EXPECT_EQ(table.LastSlot, 6);
    EXPECT_EQ(table.DirectoryChanged, 0);
}

TEST(DirectoryTable, IsBlankCountsBlanksAndNulsOnly) {
    EXPECT_EQ(IsBlank(""), -1);
    EXPECT_EQ(IsBlank("   "), -1);
    // The length is given because the string would otherwise end at its first NUL and be tested as
    // empty.
    EXPECT_EQ(IsBlank(std::string("\0 \0", 3)), -1);
    EXPECT_EQ(IsBlank(" x "), 0);
    EXPECT_EQ(IsBlank("\t"), 0);
    EXPECT_EQ(IsBlank("\x1A"), 0);
}

TEST(DirectoryTable, BuiltInEntryKeepsItsColumns) {
    std::string_view e(kBuiltInEntry);
    // An assertion that stops the test, since the columns up to 73 are read below.
    ASSERT_EQ(e.size(), 74u);
    EXPECT_NE(e[0], ' ');
    EXPECT_NE(e[1], ' ');
    EXPECT_EQ(e.substr(2, 4), "    ");
    EXPECT_NE(e[6], ' ');
    EXPECT_EQ(e.substr(33, 12), "Tech Support");
    EXPECT_NE(e[73], ' ');
    // Dialing takes what follows the last blank: the whole number.
    std::string_view number = e.substr(e.rfind(' ') + 1);
    EXPECT_GE(number.size(), 10u);
    EXPECT_NE(number.find("555"), std::string_view::npos);

    DirectoryTable table(kNonResidentSlots);
    InstallBuiltInEntry(table);
    EXPECT_EQ(table.LastSlot, 7);
    EXPECT_EQ(table.slot(4), e);
}

}  // namespace
}  // namespace nuv
