#pragma once

// A stock libvterm screen to feed bytes into and read back cells as the
// session's emulated screen describes them, for comparing the two.

#include <vterm.h>

#include <string_view>
#include <utility>

#include "host/session/emulated_screen.h"

namespace nuvtest {

class EmulatedTerminalView {
  public:
    // With `alternateScreen` it keeps a normal and an alternate screen, as
    // xterm does; without, the alternate screen's modes are ignored.
    EmulatedTerminalView(int rows, int columns, bool alternateScreen = false) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        if (alternateScreen) vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~EmulatedTerminalView() { vterm_free(vt_); }
    EmulatedTerminalView(const EmulatedTerminalView&) = delete;
    EmulatedTerminalView& operator=(const EmulatedTerminalView&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    char32_t glyph(int row, int column) const {
        VTermScreenCell c = cell(row, column);
        return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    }
    pc::CellPen pen(int row, int column) const {
        VTermScreenCell c = cell(row, column);
        pc::CellPen p;
        p.foreground = colour(c.fg, true);
        p.background = colour(c.bg, false);
        p.bold = c.attrs.bold;
        p.italic = c.attrs.italic;
        p.blink = c.attrs.blink;
        p.reverse = c.attrs.reverse;
        p.strike = c.attrs.strike;
        p.underline = static_cast<uint8_t>(c.attrs.underline);
        return p;
    }

    // Row and column, 0-based.
    std::pair<int, int> cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return {pos.row, pos.col};
    }

  private:
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
        return c;
    }
    static pc::CellColour colour(const VTermColor& c, bool foreground) {
        pc::CellColour out;
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return out;
        if (VTERM_COLOR_IS_INDEXED(&c)) {
            out.kind = pc::CellColour::Kind::Indexed;
            out.index = c.indexed.idx;
        } else {
            out.kind = pc::CellColour::Kind::Rgb;
            out.red = c.rgb.red;
            out.green = c.rgb.green;
            out.blue = c.rgb.blue;
        }
        return out;
    }

    VTerm* vt_;
    VTermScreen* screen_;
};

}  // namespace nuvtest
