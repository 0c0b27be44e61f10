/*
 * Checks which row ranges findScrollHunks reports as moved when it compares the cells shown with
 * the cells wanted.
 */
#include "host/terminal/scroll_hunks.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

// Rows of one cell each: the cell is the row's contents.
TEST(ScrollHunks, RowsThatMovedByOneDistanceFormAHunk) {
    struct Case {
        const char* what;
        std::vector<uint32_t> shown, wanted;
        // A hunk is first row, last row (inclusive) and distance, positive for up: {0, 4, -2}
        // moves rows 0 to 4 down two. The split case expects the full span 1 to 7 as well as its
        // parts on either side of the bar in row 4.
        std::vector<ScrollHunk> hunks;
    };
    const Case cases[] = {
        {"nothing changed", {1, 2, 3, 4}, {1, 2, 3, 4}, {}},
        {"changed in place", {1, 2, 3, 4}, {1, 9, 3, 4}, {}},
        {"up one", {1, 2, 3, 4, 5}, {2, 3, 4, 5, 6}, {{0, 4, 1}}},
        {"down two", {1, 2, 3, 4, 5}, {7, 8, 1, 2, 3}, {{0, 4, -2}}},
        {"inside a frame", {0, 1, 2, 3, 4, 0}, {0, 2, 3, 4, 5, 0}, {{1, 4, 1}}},
        // The bar (94, 95) shows an entry in other colours.
        {"split by a fixed bar",
         {0, 1, 2, 3, 94, 5, 6, 7, 0},
         {0, 2, 3, 4, 95, 6, 7, 8, 0},
         {{1, 7, 1}, {1, 3, 1}, {5, 7, 1}}},
        {"the nearest of equal rows", {1, 5, 1, 2, 3}, {5, 1, 2, 3, 4}, {{0, 4, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int rows = static_cast<int>(c.shown.size());
        EXPECT_EQ(findScrollHunks(c.shown, c.wanted, rows, 1), c.hunks);
    }
}

TEST(ScrollHunks, WholeRowsAreCompared) {
    std::vector<uint32_t> shown = {1, 1, 2, 2, 3, 3};
    std::vector<uint32_t> wanted = {2, 2, 3, 4, 5, 5};
    // With two columns, only the row 2 2 moved whole, from row 1 to row 0. The row 3 3 matches 3 4
    // in one cell and doesn't count.
    EXPECT_EQ(findScrollHunks(shown, wanted, 3, 2), (std::vector<ScrollHunk>{{0, 1, 1}}));
}

}  // namespace
}  // namespace pc
