// The emulated screen on any output, fed in pieces whose sizes come from the
// input, and resized between them where the input says so (as a terminal
// is): it must neither hang nor crash (libvterm alone does both on some
// sequences), and the screen that puts plain text into its cells directly
// must be the one that gives libvterm every character.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/session/emulated_screen.h"

namespace {

std::string describe(const pc::EmulatedScreen& s) {
    std::string out;
    for (int r = 0; r < s.rows(); ++r) {
        for (int c = 0; c < s.columns(); ++c) {
            const pc::ScreenCell& cell = s.cell(r, c);
            for (char32_t ch : cell.chars) out += std::to_string(static_cast<uint32_t>(ch)) + ",";
            out += pc::EmulatedScreen::sgrFor(cell.pen) + std::to_string(cell.width) + "|";
        }
    }
    out += std::to_string(s.cursorRow()) + "," + std::to_string(s.cursorColumn());
    out += s.pendingWrap() ? "w" : "";
    out += s.alternateScreen() ? "a" : "";
    out += pc::EmulatedScreen::sgrFor(s.pen());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int rows = 2 + data[0] % 7;
    int columns = 6 + data[1] % 30;
    size_t piece = 1 + data[2] % 48;
    // From 144 on, the screen takes a size after each piece from the
    // piece's last byte.
    bool resizes = data[2] >= 144;
    std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);

    pc::EmulatedScreen direct(rows, columns);
    pc::EmulatedScreen plain(rows, columns);
    plain.setDirectText(false);
    for (size_t at = 0; at < input.size(); at += piece) {
        std::string_view bytes = input.substr(at, piece);
        direct.write(bytes);
        plain.write(bytes);
        if (resizes) {
            auto last = static_cast<uint8_t>(bytes.back());
            for (pc::EmulatedScreen* s : {&direct, &plain})
                s->resize(2 + last % 7, 6 + last / 7 % 30);
        }
    }
    // What comes after shows the state left behind: a character, a
    // combining mark on it, REP of it, more text.
    const std::string_view probe = "Q\xcc\x81\x1b[3bprobe text";
    direct.write(probe);
    plain.write(probe);
    if (describe(direct) != describe(plain)) std::abort();
    return 0;
}
