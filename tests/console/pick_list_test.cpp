/*
 * Tests a list picker that shows items in columns, scrolls by whole columns and ends on a key it
 * does not handle itself. Keys are scripted first, then pick() runs the picker until an ending key
 * or until the script is empty. Either way the screen and the picker keep their state, so a test
 * can read the page, add keys and go on with kContinue. The page is 2 rows by 5 columns, which
 * shows 10 of the 12 items.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/pick_list.h"
#include "console_rig.h"
#include "virtual/virtual_event_loop.h"

namespace nuv {
namespace {

constexpr int kItemColor = 0x17;
constexpr int kSelectedColor = 0x71;
constexpr int kTop = 10;
constexpr int kLeft = 5;
constexpr int kRows = 2;
constexpr int kColumns = 5;
constexpr int kGap = 2;

// Pads to two digits, so up to 99 items have the same width of 3 that slot() relies on.
std::vector<std::string> numberedItems(int n) {
    std::vector<std::string> items;
    for (int i = 1; i <= n; ++i)
        items.push_back(i < 10 ? "I0" + std::to_string(i) : "I" + std::to_string(i));
    return items;
}

class ConsolePickListTest : public ::testing::Test {
  protected:
    // Runs until a key ends the choice, or until the script runs out.
    bool pick(KeyCode entryKey = 0, int first = 1) {
        exitKey = entryKey;
        // count goes in as the number of items and comes back as the number of the chosen one, so
        // it is set afresh for each run.
        count = static_cast<int>(items.size());
        try {
            picker.PickList(items, first, count, exitKey, kItemColor, kSelectedColor, kRows,
                            kColumns, kGap, kTop, kLeft);
            return true;
        } catch (const pc::InputExhausted&) {
            return false;
        }
    }
    std::string slot(int k) {
        // Slots run down each column first. Slot 9 is row 10 + 1 and column 5 + 4 * 5 = 25.
        return rig.text(kTop + k % kRows, kLeft + (k / kRows) * (3 + kGap), 3);
    }
    int slotColor(int k) {
        return rig.cell(kTop + k % kRows, kLeft + (k / kRows) * (3 + kGap)) >> 8;
    }
    // The first and last items on the page and the one in the selected colour.
    std::string firstShown() { return slot(0); }
    std::string lastShown() { return slot(kRows * kColumns - 1); }
    // Joins all highlighted slots, so two highlights would give a text such as "I01I02" and fail
    // the comparison, and none gives an empty one.
    std::string selectedShown() {
        std::string found;
        for (int k = 0; k < kRows * kColumns; ++k) {
            if (slotColor(k) == kSelectedColor) found += slot(k);
        }
        return found;
    }

    testing::ConsoleRig rig;
    ListPicker picker{rig.screen};
    std::vector<std::string> items = numberedItems(12);
    int count = 0;
    KeyCode exitKey = 0;
};

// Ten Downs lead from item 1 to 11, which scrolls one column and shows items 3 to 12. Left moves
// back by 2, and the page stays until item 1 falls outside it.
TEST_F(ConsolePickListTest, TwelveItemsWalkDownThenLeft) {
    for (int i = 0; i < 10; ++i) rig.keyboard.press("Down");
    ASSERT_FALSE(pick());
    EXPECT_EQ(selectedShown(), "I11");
    EXPECT_EQ(firstShown(), "I03");
    EXPECT_EQ(lastShown(), "I12");

    for (const char* expected : {"I09", "I07", "I05", "I03"}) {
        rig.keyboard.press("Left");
        ASSERT_FALSE(pick(ListPicker::kContinue));
        EXPECT_EQ(selectedShown(), expected);
        EXPECT_EQ(firstShown(), "I03");
    }
    rig.keyboard.press("Left").press("Enter");
    ASSERT_TRUE(pick(ListPicker::kContinue));
    EXPECT_EQ(selectedShown(), "I01");
    EXPECT_EQ(firstShown(), "I01");
    EXPECT_EQ(lastShown(), "I10");
    EXPECT_EQ(exitKey, key_code::kEnter);
    EXPECT_EQ(count, 1);
}

TEST_F(ConsolePickListTest, EndsAtTheEdgesOfTheList) {
    rig.keyboard.press("Up").press("Esc");
    ASSERT_TRUE(pick());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(exitKey, key_code::kEsc);

    for (int i = 0; i < 14; ++i) rig.keyboard.press("Down");
    rig.keyboard.press("F2");
    ASSERT_TRUE(pick());
    EXPECT_EQ(count, 12);
    EXPECT_EQ(exitKey, key_code::kF2);
}

// Right adds 2, giving 3, 5, 7, 9 and 11. The sixth would reach 13 and stops at 12.
TEST_F(ConsolePickListTest, RightStopsOnTheLastItemAndScrollsOneColumn) {
    for (int i = 0; i < 6; ++i) rig.keyboard.press("Right");
    rig.keyboard.press("Enter");
    ASSERT_TRUE(pick());
    EXPECT_EQ(count, 12);
    EXPECT_EQ(firstShown(), "I03");
}

TEST_F(ConsolePickListTest, UpScrollsBackAColumn) {
    for (int i = 0; i < 10; ++i) rig.keyboard.press("Down");
    for (int i = 0; i < 9; ++i) rig.keyboard.press("Up");
    rig.keyboard.press("Enter");
    ASSERT_TRUE(pick());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(firstShown(), "I01");
}

// The page starts at the column that holds the first selection, so item 12 lands in slot 1 beneath
// item 11.
TEST_F(ConsolePickListTest, StartsOnThePageOfTheFirstSelection) {
    ASSERT_FALSE(pick(0, 12));
    EXPECT_EQ(firstShown(), "I11");
    EXPECT_EQ(selectedShown(), "I12");
    // Past the last item the page is blank in the item colour.
    EXPECT_EQ(slot(2), "   ");
    EXPECT_EQ(slotColor(9), kItemColor);
}

TEST_F(ConsolePickListTest, ContinueKeepsTheStateAcrossAKeyTheCallerHandles) {
    rig.keyboard.press("Down").press("Down").press("F5");
    ASSERT_TRUE(pick());
    EXPECT_EQ(exitKey, key_code::kF5);
    EXPECT_EQ(count, 3);
    rig.keyboard.press("Down").press("Enter");
    // pick() passes 1 as the first selection again, but it is ignored here: the choice goes from 3
    // to 4, not to 2.
    ASSERT_TRUE(pick(ListPicker::kContinue));
    EXPECT_EQ(count, 4);
    // Any other entry key starts again from the first selection.
    rig.keyboard.press("Enter");
    ASSERT_TRUE(pick(0, 1));
    EXPECT_EQ(count, 1);
}

// The dots were printed on the top row alone. They survive between the items there, which shows
// that the gap is not drawn.
TEST_F(ConsolePickListTest, ItemsAreDrawnColumnByColumnWithTheGap) {
    rig.screen.PrintAt(std::string(30, '.'), kTop, kLeft, 0x07);
    ASSERT_FALSE(pick());
    EXPECT_EQ(rig.text(kTop, kLeft, 13), "I01..I03..I05");
    EXPECT_EQ(rig.text(kTop + 1, kLeft, 8), "I02  I04");
}

}  // namespace
}  // namespace nuv
