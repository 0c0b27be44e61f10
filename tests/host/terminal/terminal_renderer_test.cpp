#include "host/terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>
#include <string>

#include "host/terminal/cp437.h"
#include "host/terminal/emulated_terminal.h"

namespace pc {
namespace {

using testing::EmulatedTerminal;

TextScreen blankScreen(int rows = 25, int columns = 80, uint8_t attribute = 0x07) {
    TextScreen s;
    s.rows = rows;
    s.columns = columns;
    s.cells.assign(static_cast<size_t>(rows) * columns,
                   static_cast<uint16_t>(attribute << 8 | ' '));
    s.cursorRow = 0;
    s.cursorColumn = 0;
    s.cursorStart = 6;
    s.cursorEnd = 7;
    return s;
}

void put(TextScreen& s, int row, int column, std::string_view text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
        s.cells[row * s.columns + column + i] =
            static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i]));
    }
}

// The rows that cursor addressing in the output goes to (1-based).
std::set<int> addressedRows(const std::string& bytes) {
    std::set<int> rows;
    std::regex cup("\x1b\\[([0-9]+);([0-9]+)H");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), cup);
         it != std::sregex_iterator(); ++it) {
        rows.insert(std::stoi((*it)[1]));
    }
    return rows;
}

TEST(TerminalRenderer, UnchangedScreenSendsNothing) {
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    TextScreen s = blankScreen();
    put(s, 3, 5, "Hello", 0x1F);
    EXPECT_FALSE(renderer.frame(s).empty());
    EXPECT_EQ(renderer.frame(s), "");
    EXPECT_EQ(renderer.frame(s), "");
}

TEST(TerminalRenderer, OneChangedCellIsOneAddressAndOneCharacter) {
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    TextScreen s = blankScreen();
    renderer.frame(s);
    put(s, 5, 10, "X", 0x07);
    EXPECT_EQ(renderer.frame(s), "\x1b[6;11HX\x1b[1;1H");
}

TEST(TerminalRenderer, OnlyTheChangedRowsAreAddressed) {
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    TextScreen s = blankScreen();
    for (int r = 16; r <= 22; ++r) put(s, r, 2, "Entry " + std::to_string(r), 0x07);
    s.cursorRow = 24;
    renderer.frame(s);
    // The highlight moves down a row and the list's texts shift.
    for (int r = 16; r <= 22; ++r)
        put(s, r, 2, "Entry " + std::to_string(r + 1), r == 19 ? 0x70 : 0x07);
    std::string bytes = renderer.frame(s);
    std::set<int> rows = addressedRows(bytes);
    for (int row : rows) EXPECT_TRUE((row >= 17 && row <= 23) || row == 25) << row;
    EXPECT_LT(bytes.size(), 7u * 30u);
}

TEST(TerminalRenderer, ColourChangesAreOnlyWhatDiffers) {
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    TextScreen s = blankScreen();
    renderer.frame(s);
    put(s, 0, 0, "ab", 0x1F);
    put(s, 0, 2, "c", 0x1E);
    put(s, 0, 3, "d", 0x9E);
    EXPECT_EQ(renderer.frame(s), "\x1b[97;44mab\x1b[93mc\x1b[5md\x1b[1;1H");
}

TEST(TerminalRenderer, ShortUnchangedRunIsRewrittenRatherThanAddressed) {
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    TextScreen s = blankScreen();
    renderer.frame(s);
    put(s, 2, 0, "a", 0x07);
    put(s, 2, 3, "b", 0x07);
    EXPECT_EQ(renderer.frame(s), "\x1b[3;1Ha  b\x1b[1;1H");
}

TEST(TerminalRenderer, CursorShapeAndVisibilityFollowTheScanLines) {
    EmulatedTerminal term(25, 80);
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    TextScreen s = blankScreen();
    s.cursorRow = 10;
    s.cursorColumn = 40;
    term.feed(renderer.frame(s));
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_EQ(term.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_EQ(term.cursorRow(), 10);
    EXPECT_EQ(term.cursorColumn(), 40);
    s.cursorStart = 0;  // a tall insert-mode cursor
    term.feed(renderer.frame(s));
    EXPECT_EQ(term.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
    s.cursorStart = 0x20 | 6;  // bit 5 hides it
    term.feed(renderer.frame(s));
    EXPECT_FALSE(term.cursorVisible());
    s.cursorStart = 6;
    term.feed(renderer.frame(s));
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_EQ(term.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
}

TEST(TerminalRenderer, ShorterTerminalShowsTheBottomRowsAndGettingLargerLosesNothing) {
    TextScreen s = blankScreen();
    put(s, 0, 0, "top left", 0x07);
    put(s, 1, 0, "second", 0x07);
    put(s, 24, 72, "bottom", 0x07);
    s.cursorRow = 24;
    s.cursorColumn = 3;
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 24, 80);
    EmulatedTerminal short24(24, 80);
    std::string small = renderer.frame(s);
    for (int row : addressedRows(small)) EXPECT_LE(row, 24);
    short24.feed(small);
    EXPECT_EQ(short24.cell(0, 0).glyph, U's') << "the screen's row 2 on the terminal's top row";
    EXPECT_EQ(short24.cell(23, 72).glyph, U'b');
    EXPECT_EQ(short24.cursorRow(), 23);
    EXPECT_EQ(short24.cursorColumn(), 3);
    put(s, 24, 0, "xy", 0x07);
    short24.feed(renderer.frame(s));
    EXPECT_EQ(short24.cell(23, 0).glyph, U'x') << "a change on row 25 lands on the bottom row";

    EmulatedTerminal big(30, 100);
    renderer.resize(30, 100);
    big.feed(renderer.frame(s));
    EXPECT_EQ(big.cell(24, 72).glyph, U'b');
    EXPECT_EQ(big.cell(0, 0).glyph, U't');
    EXPECT_EQ(big.cell(27, 90).background, -1) << "outside the PC screen stays blank";
}

TEST(TerminalRenderer, NewScreenGeometryClearsWhatTheOldOneLeftOutside) {
    EmulatedTerminal term(50, 80);
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 50, 80);
    TextScreen tall = blankScreen(50, 80);
    put(tall, 40, 0, "row 41", 0x1F);
    term.feed(renderer.frame(tall));
    EXPECT_EQ(term.cell(40, 0).glyph, U'r');
    term.feed(renderer.frame(blankScreen(25, 80)));
    EXPECT_EQ(term.cell(40, 0).glyph, U' ');
    EXPECT_EQ(term.cell(40, 0).background, -1);
}

TEST(TerminalRenderer, WithoutUnicodeBoxesAreDrawnWithTheLineSet) {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    caps.charset = TerminalCharset::Ascii;
    TerminalRenderer renderer(caps, 25, 80);
    TextScreen s = blankScreen();
    renderer.frame(s);
    put(s, 0, 0, "\xc9\xcd\xbb", 0x07);
    EXPECT_EQ(renderer.frame(s), "\x1b(0lqk\x1b(B\x1b[1;1H");

    caps.enterLineDrawing.clear();
    caps.exitLineDrawing.clear();
    TerminalRenderer plain(caps, 25, 80);
    plain.frame(blankScreen());
    EXPECT_EQ(plain.frame(s), "+=+\x1b[1;1H");
}

TEST(TerminalRenderer, MonochromeAttributesBecomeReverseUnderlineAndBold) {
    EmulatedTerminal term(25, 80);
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    TextScreen s = blankScreen();
    s.monochrome = true;
    put(s, 0, 0, "r", 0x70);
    put(s, 0, 1, "u", 0x01);
    put(s, 0, 2, "b", 0x0F);
    put(s, 0, 3, "h", 0x00);
    term.feed(renderer.frame(s));
    EXPECT_TRUE(term.cell(0, 0).reverse);
    EXPECT_TRUE(term.cell(0, 1).underline);
    EXPECT_TRUE(term.cell(0, 2).bold);
    EXPECT_EQ(term.cell(0, 3).glyph, U' ') << "black on black shows nothing";
    EXPECT_EQ(term.cell(0, 2).foreground, -1);
}

TEST(TerminalRenderer, EightColourTerminalShowsBrightTextInBold) {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    caps.colours = 8;
    EmulatedTerminal term(25, 80);
    TerminalRenderer renderer(caps, 25, 80);
    TextScreen s = blankScreen();
    put(s, 0, 0, "B", 0x0E);
    term.feed(renderer.frame(s));
    EXPECT_TRUE(term.cell(0, 0).bold);
    EXPECT_EQ(term.cell(0, 0).foreground, 3);
}

TEST(TerminalRenderer, TerminalWithoutNewlineGlitchNeverWritesTheLastCell) {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    caps.eatNewlineGlitch = false;
    TerminalRenderer renderer(caps, 25, 80);
    TextScreen s = blankScreen();
    renderer.frame(s);
    put(s, 24, 79, "Z", 0x07);
    put(s, 24, 78, "Y", 0x07);
    EXPECT_EQ(renderer.frame(s), "\x1b[25;79HY\x1b[1;1H");
}

}  // namespace
}  // namespace pc
