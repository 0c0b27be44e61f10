#pragma once

#include <string>

#include "console/keyboard.h"
#include "console/screen.h"

namespace nuv {

// The dialers' one-line field editor. The field is text.size() cells wide at
// (row, column) of the active page and is edited on the screen itself.
// digitsOnly and upperCase count when their low byte is 1. On return:
// exitKey is the key that ended editing, cursorColumn the cursor's column,
// textLength the characters up to the last non-blank one, and text the
// field's characters. An empty text returns at once with nothing changed.
void EditField(Screen& screen, std::string& text, int& textLength, KeyCode& exitKey, int digitsOnly,
               int upperCase, int leaveColor, int editColor, int row, int column,
               int& cursorColumn);

// The configuration program's field editor: the same keys and results
// without the cursor column, and an exit key read on entry as a mode:
// 1 resumes the previous field as it is on screen with the cursor where it
// was, 2 resumes it with the cursor on the column argument, anything else
// starts afresh on the field's first column. One object per program copy.
class ResumableFieldEditor {
  public:
    static constexpr KeyCode kResume = 1;
    static constexpr KeyCode kResumeAtColumn = 2;

    explicit ResumableFieldEditor(Screen& screen) : screen_(screen) {}

    void EditField(std::string& text, int& textLength, KeyCode& exitKey, int digitsOnly,
                   int upperCase, int leaveColor, int editColor, int row, int column);

  private:
    Screen& screen_;
    bool resumable_ = false;
    int firstColumn_ = 0;
    int lastColumn_ = 0;
    int cursorColumn_ = 0;
};

}  // namespace nuv
