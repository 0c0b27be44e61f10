#include <gtest/gtest.h>

#include <array>
#include <random>

#include "host/terminal/cp437.h"
#include "host/terminal/emulated_terminal.h"
#include "host/terminal/terminal_renderer.h"

namespace pc {
namespace {

using testing::EmulatedTerminal;

constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Every character in every attribute: row = attribute, column = character.
TextScreen everyCell(bool blink) {
    TextScreen s;
    s.rows = 256;
    s.columns = 256;
    s.blink = blink;
    s.cells.resize(256 * 256);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) s.cells[a * 256 + c] = static_cast<uint16_t>(a << 8 | c);
    }
    s.cursorStart = 0x20;
    return s;
}

void expectSameAsScreen(const EmulatedTerminal& term, const TextScreen& s) {
    int mismatches = 0;
    for (int r = 0; r < s.rows && mismatches < 10; ++r) {
        for (int c = 0; c < s.columns && mismatches < 10; ++c) {
            uint8_t ch = s.character(r, c);
            uint8_t a = s.attribute(r, c);
            EmulatedTerminal::Cell cell = term.cell(r, c);
            int background = kAnsi[(a >> 4) & 7] + (!s.blink && (a & 0x80) ? 8 : 0);
            bool ok = cell.glyph == Cp437::toUnicode(ch) &&
                      cell.foreground == kAnsi[a & 7] + (a & 8) && cell.background == background &&
                      cell.blink == (s.blink && (a & 0x80));
            if (!ok) {
                ++mismatches;
                ADD_FAILURE() << "cell " << r << "," << c << " char " << int(ch) << " attr "
                              << int(a) << ": glyph U+" << std::hex << uint32_t(cell.glyph)
                              << std::dec << " fg " << cell.foreground << " bg " << cell.background
                              << " blink " << cell.blink;
            }
        }
    }
}

TEST(TerminalRoundTrip, AllCharactersInAllAttributesComeBackWithBlink) {
    TextScreen s = everyCell(true);
    EmulatedTerminal term(256, 256);
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 256, 256);
    term.feed(renderer.frame(s));
    expectSameAsScreen(term, s);
    EXPECT_FALSE(term.cursorVisible());
}

TEST(TerminalRoundTrip, AllCharactersInAllAttributesComeBackWithBrightBackgrounds) {
    TextScreen s = everyCell(false);
    EmulatedTerminal term(256, 256);
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 256, 256);
    term.feed(renderer.frame(s));
    expectSameAsScreen(term, s);
}

TEST(TerminalRoundTrip, FrameAfterFrameOfRandomChangesTheTerminalMatchesTheScreen) {
    std::mt19937 random(7);
    TextScreen s;
    s.rows = 25;
    s.columns = 80;
    s.cells.assign(25 * 80, 0x0720);
    EmulatedTerminal term(25, 80);
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    const uint8_t attributes[] = {0x07, 0x70, 0x1F, 0x1E, 0x4F, 0x87, 0x07, 0x07};
    for (int frame = 0; frame < 300; ++frame) {
        int changes = static_cast<int>(random() % 40);
        for (int i = 0; i < changes; ++i) {
            int at = static_cast<int>(random() % s.cells.size());
            int run = static_cast<int>(random() % 6) + 1;
            uint8_t a = attributes[random() % 8];
            for (int k = 0; k < run && at + k < static_cast<int>(s.cells.size()); ++k) {
                s.cells[at + k] = static_cast<uint16_t>(a << 8 | (random() % 256));
            }
        }
        s.cursorRow = static_cast<int>(random() % 25);
        s.cursorColumn = static_cast<int>(random() % 80);
        term.feed(renderer.frame(s));
        expectSameAsScreen(term, s);
        ASSERT_EQ(term.cursorRow(), s.cursorRow);
        ASSERT_EQ(term.cursorColumn(), s.cursorColumn);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace pc
