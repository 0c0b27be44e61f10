#pragma once

#include <span>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"

namespace nuv {

// Choice of one item from a grid of R rows and C columns, filled column by
// column and scrolled a column at a time. The item state survives between
// calls, one object per program copy: a call with exitKey 3 carries on with
// the count, selection and page of the previous call.
class ListPicker {
  public:
    static constexpr KeyCode kContinue = 3;

    explicit ListPicker(Screen& screen) : screen_(screen) {}

    // items: texts of one width (the first item's); firstSelection 1-based;
    // count: in the number of items, out the number of the selected item;
    // exitKey: in 3 to continue, out the key (not an arrow) that ended it.
    void PickList(std::span<const std::string> items, int firstSelection, int& count,
                  KeyCode& exitKey, int itemColor, int selectedColor, int rows, int columns,
                  int gap, int topRow, int leftColumn);

  private:
    void drawPage(std::span<const std::string> items, int itemColor, int selectedColor, int rows,
                  int columns, int gap, int topRow, int leftColumn);

    Screen& screen_;
    bool started_ = false;
    int count_ = 0;      // N
    int selected_ = 1;   // s
    int pageFirst_ = 1;  // p
};

}  // namespace nuv
