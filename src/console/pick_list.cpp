/*
 * Shows a grid of items and lets the arrow keys move a highlight until another key ends the call.
 * Each pass of the loop redraws the whole page through the Screen, reads one key and adjusts the
 * selection and the first item shown. Both are 1-based and stay in the object, so a later call can
 * carry on from them.
 */
#include "console/pick_list.h"

#include <algorithm>

namespace nuv {

void ListPicker::drawPage(std::span<const std::string> items, int itemColor, int selectedColor,
                          int rows, int columns, int gap, int topRow, int leftColumn) {
    size_t width = items.empty() ? 0 : items.front().size();
    std::string blanks(width, ' ');
    // Slots run down each column first. With 3 rows, width 10 and gap 2, slot 4 lands one row
    // below topRow and 12 columns right of leftColumn.
    for (int k = 0; k < rows * columns; ++k) {
        int item = pageFirst_ + k;
        int row = topRow + k % rows;
        int column = leftColumn + (k / rows) * (static_cast<int>(width) + gap);
        pc::FarPtr at = screen_.cellAddress(-1, row, column);
        bool present = item <= count_ && item <= static_cast<int>(items.size());
        if (!present) {
            // Slots past the last item are blanked, or text from the page before a scroll would
            // remain.
            screen_.writeText(at, blanks, static_cast<uint8_t>(itemColor));
            continue;
        }
        std::string text = items[static_cast<size_t>(item - 1)];
        // Pads short texts and cuts long ones, so each item covers its slot exactly.
        text.resize(width, ' ');
        int color = item == selected_ ? selectedColor : itemColor;
        screen_.writeText(at, text, static_cast<uint8_t>(color));
    }
}

void ListPicker::PickList(std::span<const std::string> items, int firstSelection, int& count,
                          KeyCode& exitKey, int itemColor, int selectedColor, int rows, int columns,
                          int gap, int topRow, int leftColumn) {
    int perPage = rows * columns;
    if (rows < 1 || columns < 1) return;
    // A first call starts afresh even with kContinue. When continuing, firstSelection and count
    // are ignored.
    if (exitKey != kContinue || !started_) {
        count_ = count;
        selected_ = firstSelection;
        // Starts at the full page holding the selection: with 6 per page, item 8 gives 8 - 7 % 6 =
        // 7.
        pageFirst_ = selected_ - (selected_ - 1) % perPage;
        started_ = true;
    }
    for (;;) {
        drawPage(items, itemColor, selectedColor, rows, columns, gap, topRow, leftColumn);
        KeyCode k = ReadKey(screen_.machine());
        if (k == key_code::kDown) {
            if (selected_ < count_) {
                ++selected_;
                // Scrolls by one column: with 3 rows and 2 columns, moving from item 6 to 7
                // changes the first item from 1 to 4.
                if (selected_ - pageFirst_ >= perPage) pageFirst_ += rows;
            }
        } else if (k == key_code::kUp) {
            if (selected_ > 1) {
                --selected_;
                if (selected_ < pageFirst_) pageFirst_ -= rows;
            }
        } else if (k == key_code::kRight) {
            selected_ = std::min(selected_ + rows, count_);
            if (selected_ - pageFirst_ >= perPage) pageFirst_ += rows;
        } else if (k == key_code::kLeft) {
            if (selected_ > rows) {
                selected_ -= rows;
                if (selected_ < pageFirst_) pageFirst_ -= rows;
            } else {
                // From the first column, Left goes to item 1 instead of staying put.
                selected_ = 1;
                pageFirst_ = 1;
            }
        } else {
            exitKey = k;
            // This overwrites the item count, so the caller must set it again before a fresh
            // start.
            count = selected_;
            return;
        }
    }
}

}  // namespace nuv
