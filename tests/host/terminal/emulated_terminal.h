/*
 * Wraps a libvterm instance so that tests can write terminal output into it and inspect the
 * resulting grid. feed() hands bytes to libvterm, which updates its own screen and cursor state;
 * cell() and the cursor position getters read that state when asked. Cursor visibility and shape
 * take another path: libvterm reports them through a callback, and the object keeps the last value
 * reported.
 */
#pragma once

#include <vterm.h>

#include <string_view>

namespace pc::testing {

// A terminal emulator (libvterm) to feed renderer output into and read
// back what a user would see.
class EmulatedTerminal {
  public:
    struct Cell {
        char32_t glyph = 0;
        int foreground = -1;  // palette index, -1 for the default colour
        int background = -1;
        bool blink = false;
        bool bold = false;
        bool underline = false;
        bool reverse = false;
    };

    EmulatedTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &EmulatedTerminal::setProperty;
        // libvterm keeps both pointers rather than copies, so the callback table has to live as
        // long as the terminal and the object must stay at one address; hence the member and the
        // deleted copies.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~EmulatedTerminal() { vterm_free(vt_); }
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    Cell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
        Cell out;
        // An untouched cell holds 0 and reads as a space. Just the first code point is kept, so
        // combining marks are dropped.
        out.glyph = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
        out.foreground = colourIndex(c.fg);
        out.background = colourIndex(c.bg);
        out.blink = c.attrs.blink;
        out.bold = c.attrs.bold;
        out.underline = c.attrs.underline != 0;
        out.reverse = c.attrs.reverse;
        return out;
    }
    int cursorRow() const { return cursor().row; }
    int cursorColumn() const { return cursor().col; }
    bool cursorVisible() const { return cursorVisible_; }
    int cursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*
    int rows() const { return rows_; }
    int columns() const { return columns_; }

  private:
    // Direct RGB colours give -2, so they can't be mistaken for the default colour or a palette
    // entry.
    static int colourIndex(const VTermColor& c) {
        if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
        if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
        return -2;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    static int setProperty(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<EmulatedTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape_ = value->number;
        // A nonzero result tells libvterm that the property was accepted.
        return 1;
    }

    int rows_;
    int columns_;
    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
    bool cursorVisible_ = true;
    int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
};

}  // namespace pc::testing
