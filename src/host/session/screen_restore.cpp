#include "host/session/screen_restore.h"

#include <algorithm>

#include "host/terminal/cp437.h"

namespace pc {

std::string restoreTailFor(const EmulatedScreen& s, const TerminalModes& modes) {
    std::string out = modes.restoreBytes();
    if (modes.cursorStyle() < 0) out += "\x1b[0 q";
    int row = s.cursorRow() + 1;
    if (modes.originMode() && modes.scrollTop() > 0) row -= modes.scrollTop() - 1;
    out += "\x1b[" + std::to_string(std::max(row, 1)) + ";" + std::to_string(s.cursorColumn() + 1) +
           "H";
    if (s.pendingWrap()) {
        // The character that filled the last column, printed again as it
        // is (plain character sets, no insert), leaves the terminal waiting
        // to wrap before the next one, as the program left it.
        const ScreenCell& cell = s.cell(s.cursorRow(), s.cursorColumn());
        out += "\x1b[4l\x1b(B\x0f" + EmulatedScreen::sgrFor(cell.pen);
        if (cell.chars[0] == 0 || cell.chars[0] == ScreenCell::kRightHalf) out += ' ';
        for (char32_t ch : cell.chars) {
            if (ch == 0 || ch == ScreenCell::kRightHalf) break;
            out += utf8Encode(ch);
        }
        out += modes.charsetBytes();
        if (modes.insertMode()) out += "\x1b[4h";
    }
    out += EmulatedScreen::sgrFor(s.pen());
    out += s.cursorVisible() ? "\x1b[?25h" : "\x1b[?25l";
    return out;
}

std::string repaintWhole(const EmulatedScreen& screen, const TerminalModes& modes) {
    std::string out = TerminalModes::plainBytes() + "\x1b[H\x1b[2J";
    out += screen.paintRows(0, screen.rows());
    out += restoreTailFor(screen, modes);
    return out;
}

}  // namespace pc
