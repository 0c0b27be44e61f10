#include "host/terminal/terminal_display.h"

#include <gtest/gtest.h>

#include <string>

#include "host/terminal/emulated_terminal.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "support/virtual_backends.h"

namespace pc {
namespace {

using testing::EmulatedTerminal;

std::string rowText(const EmulatedTerminal& term, int row) {
    std::string text;
    for (int c = 0; c < term.columns(); ++c) text += static_cast<char>(term.cell(row, c).glyph);
    return text;
}

// The terminal's rows run together, each without its trailing blanks.
std::string runningText(const EmulatedTerminal& term) {
    std::string text;
    for (int row = 0; row < term.rows(); ++row) {
        std::string line = rowText(term, row);
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

// A terminal shrunk under the screen while a program runs shows why in
// place of the screen, and the screen again once it is large enough.
TEST(TerminalDisplay, TooSmallTerminalShowsAMessageUntilItIsLargeEnoughAgain) {
    nuvtest::VirtualBackends backends;
    Machine machine(backends.machineBackends(), {});
    Bios bios(machine);
    machine.poke16({0xB800, 24 * 160}, 0x0700 | 'W');
    std::string written;
    TerminalDisplay display(machine, TerminalCapabilities::xtermLike(), {25, 80},
                            [&](std::string_view bytes) { written += bytes; });
    display.refresh();
    EmulatedTerminal big(25, 80);
    big.feed(written);
    EXPECT_EQ(big.cell(24, 0).glyph, U'W');

    written.clear();
    display.resize({20, 40});
    EmulatedTerminal small(20, 40);
    small.feed(written);
    std::string shown = runningText(small);
    EXPECT_NE(shown.find("This terminal has 40 columns and 20 rows;"), std::string::npos) << shown;
    EXPECT_NE(shown.find("80 columns and 24 rows"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('W'), std::string::npos) << shown;

    // Writes to the screen meanwhile leave the message alone.
    written.clear();
    machine.poke16({0xB800, 24 * 160 + 2}, 0x0700 | 'X');
    display.refresh();
    EXPECT_EQ(written, "");

    written.clear();
    display.resize({24, 80});
    EmulatedTerminal back(24, 80);
    back.feed(written);
    EXPECT_EQ(back.cell(23, 0).glyph, U'W');
    EXPECT_EQ(back.cell(23, 1).glyph, U'X');
    EXPECT_EQ(rowText(back, 0).find("This terminal"), std::string::npos);
}

}  // namespace
}  // namespace pc
