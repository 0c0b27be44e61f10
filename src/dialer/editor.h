#pragma once

#include "dialer/browse_commands.h"
#include "dialer/window_layout.h"

namespace nuv {

// The edit field on the bar: entry column p is screen column p + 3.
constexpr int kEditRow = kBarRow;
constexpr int kEditFirstColumn = 4;

// Where Tab puts the editor's cursor from screen column c: onto the name,
// the comment, the number, and from the number back to the initials (column
// 1, which the field editor moves onto its first column).
int NextTabColumn(int c);

}  // namespace nuv
