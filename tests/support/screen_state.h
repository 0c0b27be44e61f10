#pragma once

#include <string>

#include "host/session/emulated_screen.h"

namespace nuvtest {

// text written `times` times over.
inline std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Everything an emulated screen shows and keeps, as text that two screens
// can be compared by: each cell's characters, pen and width, the cursor and
// its visibility, the pen, the alternate screen, a pending wrap.
inline std::string describeScreen(const pc::EmulatedScreen& s) {
    std::string out;
    for (int r = 0; r < s.rows(); ++r) {
        for (int c = 0; c < s.columns(); ++c) {
            const pc::ScreenCell& cell = s.cell(r, c);
            for (char32_t ch : cell.chars) out += std::to_string(static_cast<uint32_t>(ch)) + ",";
            out += pc::EmulatedScreen::sgrFor(cell.pen) + std::to_string(cell.width) + "|";
        }
        out += "\n";
    }
    out += "cursor " + std::to_string(s.cursorRow()) + "," + std::to_string(s.cursorColumn());
    out += " visible " + std::to_string(s.cursorVisible()) + " pen " +
           pc::EmulatedScreen::sgrFor(s.pen());
    out += s.alternateScreen() ? " alternate" : "";
    out += s.pendingWrap() ? " pending wrap" : "";
    return out;
}

}  // namespace nuvtest
