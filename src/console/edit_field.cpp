/*
 * Edits one line of text directly in screen cells, so the screen is the only working copy between
 * the first paint and the final read-back. Both entry points build a short-lived FieldSession,
 * which paints the text or recolours what is there, runs a key loop until a key ends it, then
 * restores the cursor shape. Length and text are read from the cells afterwards, so nothing else
 * may write to them before that. The resumable editor also keeps the field's columns and cursor
 * between calls.
 */
#include "console/edit_field.h"

#include <algorithm>
#include <string_view>

#include "console/text.h"

namespace nuv {

namespace {
constexpr int kCursorHidden = 0x20;
// Least difference between end and start scan lines that counts as an insert cursor: 3 to 7 gives
// 4 and qualifies, 6 to 7 gives 1 and means overwrite.
constexpr int kInsertShapeHeight = 4;
constexpr std::string_view kNumberCharacters = "0123456789+-.Ee";

// Only the low byte counts: 0x0101 is set, while 0x0100 and 2 are not.
bool FlagSet(int flag) {
    return (flag & 0xFF) == 1;
}

uint8_t UpperByte(uint8_t c) {
    return static_cast<uint8_t>(UpperAscii(static_cast<char>(c)));
}

// One run of the line editor over the field's cells on screen, which are the
// working copy of the text while editing lasts.
class FieldSession {
  public:
    FieldSession(Screen& screen, int row, int firstColumn, int lastColumn, int digitsOnly,
                 int upperCase, int editColor)
        : screen_(screen),
          row_(row),
          first_(firstColumn),
          last_(lastColumn),
          digitsOnly_(FlagSet(digitsOnly)),
          upperCase_(FlagSet(upperCase)),
          editColor_(static_cast<uint8_t>(editColor)),
          start_(screen.cellAddress(-1, row, firstColumn)) {}

    int width() const { return last_ - first_ + 1; }

    // The text as the field shows it: converted, cut or padded to the width.
    void show(std::string_view text) {
        // Longer text is cut and shorter text padded with spaces. Upper-casing applies here too,
        // but the digits-only filter does not: it acts on typed keys alone.
        std::string shown(static_cast<size_t>(width()), ' ');
        for (size_t i = 0; i < shown.size() && i < text.size(); ++i) {
            uint8_t c = static_cast<uint8_t>(text[i]);
            shown[i] = static_cast<char>(upperCase_ ? UpperByte(c) : c);
        }
        screen_.writeText(start_, shown, editColor_);
    }

    void paintEditColor() { screen_.writeAttributes(start_, width(), editColor_); }

    // Edits from the cursor column until a key ends it; leaves the field in
    // the leave colour and the cursor shape as it was found.
    KeyCode edit(int cursorColumn, std::string_view original, int leaveColor) {
        CursorShape entryShape = screen_.GetCursorShape();
        bool visible = (entryShape.start & kCursorHidden) == 0;
        // The starting mode is taken from the cursor shape found on entry; a hidden cursor starts
        // in overwrite mode. That shape is put back at the end, so an Ins toggle lasts for this
        // run only.
        insert_ = visible && entryShape.end - entryShape.start >= kInsertShapeHeight;
        monochrome_ = screen_.DetectDisplay() == display_type::kMonochrome ||
                      screen_.displayType() == display_type::kHercules;
        // Clamping needs first_ <= last_, which holds because the callers turn away empty text.
        cursor_ = std::clamp(cursorColumn, first_, last_);
        screen_.LocateCursor(row_, cursor_);
        setShapeForMode();

        KeyCode exit = run(original);

        screen_.writeAttributes(start_, width(), static_cast<uint8_t>(leaveColor));
        screen_.SetCursorShape(entryShape.start, entryShape.end);
        return exit;
    }

    int cursorColumn() const { return cursor_; }

    std::string fieldText() {
        std::string text(static_cast<size_t>(width()), ' ');
        for (int c = first_; c <= last_; ++c) {
            text[static_cast<size_t>(c - first_)] = static_cast<char>(character(c));
        }
        return text;
    }

    // Characters up to and including the last non-blank one.
    int textLength() { return lastNonBlankColumn() - first_ + 1; }

  private:
    // A cell is two bytes, character first and then attribute: column 12 of a field starting at 10
    // lies 4 bytes in.
    pc::FarPtr at(int column) const { return start_.plus((column - first_) * 2); }
    uint8_t character(int column) { return screen_.readByte(at(column)); }
    uint16_t blankCell() const { return static_cast<uint16_t>(' ' | (editColor_ << 8)); }

    // first_ - 1 when the field is blank.
    int lastNonBlankColumn() {
        // NUL cells count as blank here, though fieldText() returns them unchanged. A blank field
        // starting at column 10 gives 9, making textLength() 0.
        int c = last_;
        while (c >= first_ && IsBlankOrNul(static_cast<char>(character(c)))) --c;
        return c;
    }

    void setShapeForMode() {
        if (insert_) {
            monochrome_ ? screen_.SetCursorShape(6, 13) : screen_.SetCursorShape(3, 7);
        } else {
            monochrome_ ? screen_.SetCursorShape(12, 13) : screen_.SetCursorShape(6, 7);
        }
    }

    void moveTo(int column) {
        cursor_ = column;
        screen_.LocateCursor(row_, cursor_);
    }

    void deleteAtCursor() {
        // Moves the cells right of the cursor one place left; on the last column the count is 0
        // and only the blanking below takes effect.
        screen_.copyCells(at(cursor_ + 1), at(cursor_), last_ - cursor_);
        screen_.writeByte(at(last_), ' ');
    }

    void moveToEnd() {
        int lastNonBlank = lastNonBlankColumn();
        // In a field spanning columns 10 to 19, text ending at 14 puts the cursor on 15, a full
        // field on 19 and a blank one on 10.
        moveTo(lastNonBlank < first_ ? first_ : std::min(lastNonBlank + 1, last_));
    }

    KeyCode run(std::string_view original) {
        pc::Machine& m = screen_.machine();
        for (;;) {
            KeyCode k = ReadKey(m);
            // Backspace is code 8, so it must be tested before the control codes below, which end
            // editing.
            if (k == key_code::kBackspace) {
                if (cursor_ == first_) return k;
                moveTo(cursor_ - 1);
                deleteAtCursor();
            } else if (k >= 0 && k < ' ') {
                return k;
            } else if (k > 0) {
                uint8_t c = static_cast<uint8_t>(k);
                if (digitsOnly_ &&
                    kNumberCharacters.find(static_cast<char>(c)) == std::string_view::npos) {
                    continue;
                }
                if (upperCase_) c = UpperByte(c);
                // Opens a gap by shifting the rest right; the character in the last cell drops
                // off.
                if (insert_) screen_.copyCells(at(cursor_), at(cursor_ + 1), last_ - cursor_);
                screen_.writeByte(at(cursor_), c);
                // Filling the last cell ends editing, with the typed character, after any
                // upper-casing, as the exit key.
                if (cursor_ == last_) return c;
                moveTo(cursor_ + 1);
            } else if (k == key_code::kLeft) {
                if (cursor_ == first_) return k;
                moveTo(cursor_ - 1);
            } else if (k == key_code::kRight) {
                if (cursor_ == last_) return k;
                moveTo(cursor_ + 1);
            } else if (k == key_code::kDel) {
                deleteAtCursor();
            } else if (k == key_code::kHome) {
                moveTo(first_);
            } else if (k == key_code::kEnd) {
                moveToEnd();
            } else if (k == key_code::kAltC) {
                screen_.fillCells(start_, width(), blankCell());
                moveTo(first_);
            } else if (k == key_code::kAltR) {
                // Brings back the text passed to this call; the cursor stays where it is.
                show(original);
            } else if (k == key_code::kIns) {
                insert_ = !insert_;
                setShapeForMode();
            } else {
                return k;
            }
        }
    }

    Screen& screen_;
    int row_;
    int first_;
    int last_;
    bool digitsOnly_;
    bool upperCase_;
    uint8_t editColor_;
    pc::FarPtr start_;
    bool insert_ = false;
    bool monochrome_ = false;
    int cursor_ = 0;
};
}  // namespace

void EditField(Screen& screen, std::string& text, int& textLength, KeyCode& exitKey, int digitsOnly,
               int upperCase, int leaveColor, int editColor, int row, int column,
               int& cursorColumn) {
    if (text.empty()) return;
    // The session overwrites the cells, so this copy is what Alt+R restores.
    const std::string original = text;
    int lastColumn = column + static_cast<int>(text.size()) - 1;
    FieldSession session(screen, row, column, lastColumn, digitsOnly, upperCase, editColor);
    session.show(original);
    exitKey = session.edit(cursorColumn, original, leaveColor);
    cursorColumn = session.cursorColumn();
    textLength = session.textLength();
    text = session.fieldText();
}

void ResumableFieldEditor::EditField(std::string& text, int& textLength, KeyCode& exitKey,
                                     int digitsOnly, int upperCase, int leaveColor, int editColor,
                                     int row, int column) {
    if (text.empty()) return;
    const std::string original = text;
    // The exit key is input as well as output, so the mode is read before edit() replaces it.
    // Until one field has been edited there is nothing to resume, and 1 or 2 starts afresh.
    bool resume = resumable_ && (exitKey == kResume || exitKey == kResumeAtColumn);
    int cursorColumn = column;
    if (resume) {
        cursorColumn = exitKey == kResume ? cursorColumn_ : column;
    } else {
        firstColumn_ = column;
        lastColumn_ = column + static_cast<int>(text.size()) - 1;
    }
    // When resuming, the width comes from the remembered columns, not from text.size(), so text
    // may come back with a different length. The row is always the caller's.
    FieldSession session(screen_, row, firstColumn_, lastColumn_, digitsOnly, upperCase, editColor);
    if (resume) {
        // The previous run left the field in its leave colour; only attributes are rewritten, so
        // the characters on screen survive.
        session.paintEditColor();
    } else {
        session.show(original);
    }
    exitKey = session.edit(cursorColumn, original, leaveColor);
    resumable_ = true;
    cursorColumn_ = session.cursorColumn();
    textLength = session.textLength();
    text = session.fieldText();
}

}  // namespace nuv
