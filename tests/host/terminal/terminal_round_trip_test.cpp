/*
 * Draws TextScreen contents with TerminalRenderer, feeds the bytes to an EmulatedTerminal and
 * compares what it then shows with the source screen, cell by cell. The renderer and the terminal
 * live through all frames of a test, so each frame is drawn over the result of the one before, and
 * every frame must be fed, in order. The scrolling tests repeat this for several sets of terminal
 * capabilities, and look in the bytes for scroll regions to tell scrolling from drawing again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <random>
#include <regex>
#include <string>

#include "host/terminal/cp437.h"
#include "host/terminal/emulated_terminal.h"
#include "host/terminal/terminal_renderer.h"

namespace pc {
namespace {

using testing::EmulatedTerminal;

// Maps the low three bits of a screen colour to the terminal's colour number by swapping bits 0
// and 2: 1 becomes 4, 3 becomes 6, while 0, 2, 5 and 7 stay.
constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Every character in every attribute: row = attribute, column = character.
TextScreen everyCell(bool blink) {
    TextScreen s;
    s.rows = 256;
    s.columns = 256;
    s.blink = blink;
    s.cells.resize(256 * 256);
    for (int a = 0; a < 256; ++a) {
        // The attribute is the high byte and the character the low one: a = 0x1F and c = 0x41 put
        // 0x1F41 at index 31 * 256 + 65 = 8001.
        for (int c = 0; c < 256; ++c) s.cells[a * 256 + c] = static_cast<uint16_t>(a << 8 | c);
    }
    // With this start value the cursor is expected to be hidden, which the blink test checks.
    s.cursorStart = 0x20;
    return s;
}

// Compares only the rows and columns of `s`, so the terminal may be larger. It stops after ten
// mismatches, since one bad frame could otherwise report 65536 cells. ADD_FAILURE does not end the
// test: a caller that loops has to look at HasFailure itself.
void expectSameAsScreen(const EmulatedTerminal& term, const TextScreen& s) {
    int mismatches = 0;
    for (int r = 0; r < s.rows && mismatches < 10; ++r) {
        for (int c = 0; c < s.columns && mismatches < 10; ++c) {
            uint8_t ch = s.character(r, c);
            uint8_t a = s.attribute(r, c);
            EmulatedTerminal::Cell cell = term.cell(r, c);
            // Bit 7 means blink or a bright background, depending on the screen. Attribute 0x9E
            // has background 1, which maps to 4: with blink on the cell is 4 and blinks, with
            // blink off it is 4 + 8 = 12 and does not. Its foreground is 6, mapped to 3, plus 8
            // for bit 3, so 11 both times.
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
    // A fixed seed gives the same frames on every run, so a failure can be repeated.
    std::mt19937 random(7);
    TextScreen s;
    s.rows = 25;
    s.columns = 80;
    s.cells.assign(25 * 80, 0x0720);
    EmulatedTerminal term(25, 80);
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    // 0x07 stands here three times to make plain text more frequent than the other colours.
    const uint8_t attributes[] = {0x07, 0x70, 0x1F, 0x1E, 0x4F, 0x87, 0x07, 0x07};
    for (int frame = 0; frame < 300; ++frame) {
        int changes = static_cast<int>(random() % 40);
        for (int i = 0; i < changes; ++i) {
            int at = static_cast<int>(random() % s.cells.size());
            int run = static_cast<int>(random() % 6) + 1;
            uint8_t a = attributes[random() % 8];
            // A run may go on into the next row, but is cut at the last cell: from 1998 at most
            // two cells are written.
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
        // The next frame builds on this one, so after a mismatch later frames would only repeat
        // it.
        if (HasFailure()) break;
    }
}

// Terminals that lack one way or another of saving bytes.
struct TerminalKind {
    const char* name;
    // Gets a copy of the full xterm-like set and takes capabilities away from it.
    std::function<void(TerminalCapabilities&)> change;
};

const TerminalKind kTerminalKinds[] = {
    {"everything", [](TerminalCapabilities&) {}},
    {"no scroll region", [](TerminalCapabilities& c) { c.setScrollRegion = nullptr; }},
    {"no back colour erase", [](TerminalCapabilities& c) { c.backColourErase = false; }},
    {"single-line scrolls",
     [](TerminalCapabilities& c) { c.scrollForwardBy = c.scrollReverseBy = nullptr; }},
    {"only multi-line scrolls",
     [](TerminalCapabilities& c) { c.scrollForward = c.scrollReverse = ""; }},
    {"no erase, repeat or short motions",
     [](TerminalCapabilities& c) {
         c.eraseCharacters = c.repeatLast = c.moveRight = c.moveToColumn = nullptr;
         c.eraseToEndOfLine = c.carriageReturn = c.cursorDown = "";
     }},
    {"no newline glitch", [](TerminalCapabilities& c) { c.eatNewlineGlitch = false; }},
};

// Cuts the text at the right edge but does not check `row`, which must lie on the screen. The cast
// to uint8_t matters where char is signed: '\xc9' would otherwise widen to a negative number and
// its sign bits would overwrite the attribute.
void fill(TextScreen& s, int row, int column, std::string_view text, uint8_t attribute) {
    for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < s.columns; ++i) {
        s.cells[row * s.columns + column + i] =
            static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i]));
    }
}

// A list of `first`.. in a framed window on rows 14..24, scrolled under a
// bar on row 19, below rows of whatever was on the screen before.
void drawList(TextScreen& s, int first, int count) {
    // One corner, 78 line characters and the other corner make up the 80 columns. Row 15 is not
    // written by this function and keeps what it had.
    fill(s, 14, 0, "\xc9" + std::string(78, '\xcd') + "\xbb", 0x1F);
    for (int i = 0; i < 7; ++i) {
        int row = 16 + i;
        // Row 19 shows entry first + 3, so first = -3 puts entry 0 under the bar and first = count
        // - 4 the last one. Rows outside the list stay blank between the frame's sides.
        int entry = first + i;
        std::string text(78, ' ');
        if (entry >= 0 && entry < count) {
            static const char* const words[] = {"Ada",        "Brightwater", "Cy",        "Dunmore",
                                                "Evangeline", "Fox",         "Gutierrez", "Hob"};
            // The running number makes every entry's text different, so a row that was scrolled
            // wrongly cannot pass for its neighbour. Entry 10 takes words 50 % 8 = 2 and 31 % 8 =
            // 7: "Cy Hob 10".
            std::string name = std::string(words[entry * 5 % 8]) + " " +
                               words[(entry * 3 + 1) % 8] + " " + std::to_string(entry);
            // Replaces as many characters as it puts in, so the text stays 78 long and the right
            // side of the frame stays in column 79.
            text.replace(2, name.size(), name);
            std::string number = "555-" + std::to_string(1000 + entry);
            text.replace(60, number.size(), number);
        }
        fill(s, row, 0, "\xba", 0x1F);
        // The bar stays on row 19 while the entries move, so scrolling alone is not enough: the
        // old and the new bar row need their colours put right.
        fill(s, row, 1, text, row == 19 ? 0x70 : 0x1F);
        fill(s, row, 79, "\xba", 0x1F);
    }
    fill(s, 23, 0, "\xc8" + std::string(78, '\xcd') + "\xbc", 0x1F);
    fill(s, 24, 0, " F1 Help  Esc Quit" + std::string(62, ' '), 0x70);
}

class ScrollingRoundTrip : public ::testing::TestWithParam<TerminalKind> {};

TEST_P(ScrollingRoundTrip, ScrolledListsAndRandomChangesShowTheScreenCellForCell) {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    GetParam().change(caps);
    std::mt19937 random(11);
    TextScreen s;
    s.rows = 25;
    s.columns = 80;
    s.cells.assign(25 * 80, 0x0720);
    for (int r = 0; r < 14; ++r) fill(s, r, 0, "C:\\> earlier output " + std::to_string(r), 0x07);
    EmulatedTerminal term(25, 80);
    TerminalRenderer renderer(caps, 25, 80);
    const int count = 60;
    int first = -3;
    // Moves both ways by one to seven rows. A step of 7 replaces all seven list rows at once. A
    // round adds up to 11, so later rounds run into the upper limit, 56.
    const int steps[] = {1, 1, 1, 2, -1, 3, 1, -2, 5, 1, -4, 1, 7, -7, 1, 1};
    // Matches the sequence that sets a scroll region, with a top and a bottom row; its presence in
    // a frame's bytes counts the frame as scrolled.
    const std::regex region("\x1b\\[[0-9]+;[0-9]+r");
    int scrolled = 0;
    for (int frame = 0; frame < 160; ++frame) {
        first = std::clamp(first + steps[frame % std::size(steps)], -3, count - 4);
        drawList(s, first, count);
        if (frame % 5 == 4) {
            // Something else changes too: the rows above, or the bar's colour.
            int row = static_cast<int>(random() % 25);
            // Written after drawList, which would cover it. On the list's rows it is gone with the
            // next frame, on the rows above it stays. The last column reached is 59 + 19 = 78.
            fill(s, row, static_cast<int>(random() % 60), std::string(random() % 20 + 1, 'x'),
                 0x4E);
        }
        s.cursorRow = static_cast<int>(random() % 25);
        s.cursorColumn = static_cast<int>(random() % 80);
        std::string bytes = renderer.frame(s);
        if (std::regex_search(bytes, region)) ++scrolled;
        term.feed(bytes);
        expectSameAsScreen(term, s);
        ASSERT_EQ(term.cursorRow(), s.cursorRow) << "frame " << frame;
        ASSERT_EQ(term.cursorColumn(), s.cursorColumn) << "frame " << frame;
        if (HasFailure()) FAIL() << "frame " << frame;
    }
    // Comparing cells cannot tell a scrolled list from one drawn again, as both look right. A
    // terminal without a scroll region must never be sent one.
    if (caps.setScrollRegion) {
        EXPECT_GT(scrolled, 40) << "the list is scrolled, not drawn again";
    } else {
        EXPECT_EQ(scrolled, 0);
    }
}

TEST_P(ScrollingRoundTrip, LargerTerminalKeepsItsOwnBlankBesideAScrolledList) {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    GetParam().change(caps);
    TextScreen s;
    s.rows = 25;
    s.columns = 80;
    s.cells.assign(25 * 80, 0x0720);
    // Five rows and twenty columns more than the screen, so scrolling or erasing beyond the 80
    // columns would show.
    EmulatedTerminal term(30, 100);
    TerminalRenderer renderer(caps, 30, 100);
    for (int first = 0; first < 20; ++first) {
        drawList(s, first, 40);
        term.feed(renderer.frame(s));
        expectSameAsScreen(term, s);
        for (int r = 0; r < 30; ++r) {
            // Covers just the cells outside the screen: columns 80 to 99 beside it, whole rows
            // below it.
            for (int c = r < 25 ? 80 : 0; c < 100; ++c) {
                ASSERT_EQ(term.cell(r, c).glyph, U' ') << r << "," << c;
                // -1 is none of the screen's colours, which map to 0 to 15; a blank in black would
                // fail here.
                ASSERT_EQ(term.cell(r, c).background, -1) << r << "," << c;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScrollingRoundTrip, ::testing::ValuesIn(kTerminalKinds),
                         [](const ::testing::TestParamInfo<TerminalKind>& info) {
                             std::string name;
                             for (char c : std::string(info.param.name)) {
                                 // Test names may hold no spaces or punctuation, and must still
                                 // differ once these are dropped: "no scroll region" becomes
                                 // "noscrollregion".
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace pc
