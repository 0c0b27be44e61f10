/*
 * Draws TextScreen frames with a TerminalRenderer and checks either the exact bytes it returns or
 * what an EmulatedTerminal shows after taking them in. A renderer remembers the frame it drew
 * last: its first frame is a full repaint, and later ones carry just the differences. Tests of
 * differences therefore draw a first frame as a baseline before they change the screen. The
 * emulator keeps its state in the same way, so it has to be fed each frame in order. Screen rows
 * and columns count from 0, those in escape sequences from 1.
 */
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

// Neither wraps nor checks bounds: text too long for its row runs on into the next one, and on the
// last row past the end of the cells. Callers must keep it inside.
void put(TextScreen& s, int row, int column, std::string_view text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the cast to uint8_t, a character such as CDh would be sign-extended where char
        // is signed, and its high bits would overwrite the attribute.
        s.cells[row * s.columns + column + i] =
            static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i]));
    }
}

// The rows that cursor addressing in the output goes to (1-based).
std::set<int> addressedRows(const std::string& bytes) {
    std::set<int> rows;
    // Matches just addresses with both numbers. Moves by ESC [H, newline or carriage return are
    // not seen, so the result may lack rows that were drawn.
    std::regex cup("\x1b\\[([0-9]+);([0-9]+)H");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), cup);
         it != std::sregex_iterator(); ++it) {
        rows.insert(std::stoi((*it)[1]));
    }
    return rows;
}

// The third call shows that an empty frame leaves the remembered screen as it was.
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
    // Row 5, column 10 is addressed as 6;11, and the cursor then returns to its own place. No
    // colour is sent, as 07h is what the blanks already have.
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
    // Screen rows 16 to 22 are 17 to 23 in addresses, and 25 is allowed because the cursor has to
    // go back to row 24 of the screen.
    for (int row : rows) EXPECT_TRUE((row >= 17 && row <= 23) || row == 25) << row;
    // Seven rows at 30 bytes each is 210, well under the 560 cells that redrawing the rows in full
    // would take.
    EXPECT_LT(bytes.size(), 7u * 30u);
}

// 1Fh needs bright white on blue, 97;44. 1Eh differs in the foreground alone, so just 93 is sent,
// and 9Eh adds the blink bit, so just 5. The carriage return suffices at the end because the
// cursor belongs in column 0 of the same row.
TEST(TerminalRenderer, ColourChangesAreOnlyWhatDiffers) {
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    TextScreen s = blankScreen();
    renderer.frame(s);
    put(s, 0, 0, "ab", 0x1F);
    put(s, 0, 2, "c", 0x1E);
    put(s, 0, 3, "d", 0x9E);
    EXPECT_EQ(renderer.frame(s), "\x1b[97;44mab\x1b[93mc\x1b[5md\r");
}

// From the top left, two newlines reach row 2 in two bytes. The two blanks between a and b are
// unchanged, but writing them again costs two bytes, where an address such as ESC [3;4H costs six.
TEST(TerminalRenderer, ShortUnchangedRunIsRewrittenRatherThanAddressed) {
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    TextScreen s = blankScreen();
    renderer.frame(s);
    put(s, 2, 0, "a", 0x07);
    put(s, 2, 3, "b", 0x07);
    EXPECT_EQ(renderer.frame(s), "\n\na  b\x1b[1;1H");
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
    // The last shape shown was the block, so the cursor must come back as an underline and not
    // just become visible.
    s.cursorStart = 6;
    term.feed(renderer.frame(s));
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_EQ(term.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
}

// A repaint follows a time when the terminal was someone else's (a stop and
// a continue, a resize): the cursor's visibility and shape it had then are
// not the frame's, and are set again.
TEST(TerminalRenderer, ARepaintSetsTheCursorAgain) {
    for (bool resized : {false, true}) {
        EmulatedTerminal term(25, 80);
        TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
        TextScreen s = blankScreen();
        s.cursorStart = 0x20 | 6;
        term.feed(renderer.frame(s));
        ASSERT_FALSE(term.cursorVisible());
        // The terminal given back in between, as the shell expects it.
        term.feed("\x1b[?25h\x1b[0 q");
        // Both ways must make the renderer forget the cursor state it last sent. The screen itself
        // has not changed, and the resize is to the same size, so a renderer that trusted its
        // memory would leave the cursor visible.
        if (resized) {
            renderer.resize(25, 80);
        } else {
            renderer.invalidate();
        }
        term.feed(renderer.frame(s));
        EXPECT_FALSE(term.cursorVisible()) << resized;
        s.cursorStart = 6;
        term.feed(renderer.frame(s));
        ASSERT_EQ(term.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
        // The same for a visible cursor: ESC [0 q puts the terminal's default shape back, and the
        // underline must be sent again although the renderer has sent it before.
        term.feed("\x1b[?25h\x1b[0 q");
        renderer.invalidate();
        term.feed(renderer.frame(s));
        EXPECT_TRUE(term.cursorVisible()) << resized;
        EXPECT_EQ(term.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE) << resized;
    }
}

TEST(TerminalRenderer, ShorterTerminalShowsTheBottomRowsAndGettingLargerLosesNothing) {
    TextScreen s = blankScreen();
    put(s, 0, 0, "top left", 0x07);
    put(s, 1, 0, "second", 0x07);
    put(s, 24, 72, "bottom", 0x07);
    s.cursorRow = 24;
    s.cursorColumn = 3;
    // With 24 rows for a screen of 25, the view drops the top row, so screen row r appears on
    // terminal row r - 1: row 1 at the top and row 24 on terminal row 23. The cursor moves up with
    // it.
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

    // A new emulator starts empty, so whatever it shows comes from this one frame. The top row,
    // which the short terminal had no room for, must be in it, so a resize has to bring a full
    // repaint.
    EmulatedTerminal big(30, 100);
    renderer.resize(30, 100);
    big.feed(renderer.frame(s));
    EXPECT_EQ(big.cell(24, 72).glyph, U'b');
    EXPECT_EQ(big.cell(0, 0).glyph, U't');
    EXPECT_EQ(big.cell(27, 90).background, -1) << "outside the PC screen stays blank";
}

// Row 40 lies outside the second screen, so comparing cells alone would leave the old text there.
// It must be cleared to the terminal's default background, -1 here, and not to a colour of the PC
// screen.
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
    // The code page's double corner, line and corner. The line set has single lines only, in which
    // they are the letters l, q and k; the set must be left again, or later letters would come out
    // as lines.
    put(s, 0, 0, "\xc9\xcd\xbb", 0x07);
    EXPECT_EQ(renderer.frame(s), "\x1b(0lqk\x1b(B\r");

    // With no sequences to switch to the line set, the boxes fall back to plain ASCII. The new
    // renderer needs a blank frame first, so that just the three changed cells are in the bytes
    // compared.
    caps.enterLineDrawing.clear();
    caps.exitLineDrawing.clear();
    TerminalRenderer plain(caps, 25, 80);
    plain.frame(blankScreen());
    EXPECT_EQ(plain.frame(s), "+=+\r");
}

// On a monochrome screen the attribute is not a pair of colours: 70h is reverse, 01h underline,
// the 08h bit bold, and 00h shows nothing even though a character is stored. No colour may be
// sent, so the foreground stays at the default, -1.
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

// 0Eh is colour 6 with the bright bit. Eight colours have no bright half, so the bit becomes bold,
// and PC colour 6 is number 3 in the terminal's order.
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

// On such a terminal, writing the bottom right cell would scroll the whole screen. The Z is
// therefore left out and the Y beside it still drawn, at 25;79.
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

namespace pc {
namespace {

// One frame after another on a renderer and an emulated terminal: the
// bytes of the second, with the terminal checked against the screen.
struct TwoFrames {
    std::string bytes;
    // Turns false at the first cell that differs from the screen and stays so.
    bool same = true;
};

// The renderer and the terminal both take their size from the second screen, so the two screens
// should have the same geometry. Only the state after the second frame is compared, but the first
// must be fed too, since the second builds on it.
TwoFrames drawTwice(const TerminalCapabilities& caps, const TextScreen& before,
                    const TextScreen& after) {
    // The line-drawing set shows other glyphs; the colours are checked still.
    bool glyphs = caps.charset == TerminalCharset::Utf8;
    TerminalRenderer renderer(caps, after.rows, after.columns);
    EmulatedTerminal term(after.rows, after.columns);
    term.feed(renderer.frame(before));
    TwoFrames result;
    result.bytes = renderer.frame(after);
    term.feed(result.bytes);
    for (int r = 0; r < after.rows; ++r) {
        for (int c = 0; c < after.columns; ++c) {
            EmulatedTerminal::Cell cell = term.cell(r, c);
            uint8_t a = after.attribute(r, c);
            // PC colours have blue in bit 0 and red in bit 2, ANSI colours the other way round, so
            // 1 and 4 change places, as do 3 and 6. A cell with attribute 1Fh has background 1 and
            // must show as 4. The mask with 7 leaves out the blink bit, and black must be a real
            // 0, as the default background of -1 does not match.
            const int ansi[] = {0, 4, 2, 6, 1, 5, 3, 7};
            bool ok = (!glyphs || cell.glyph == Cp437::toUnicode(after.character(r, c))) &&
                      cell.background == ansi[(a >> 4) & 7];
            // Reports just the first bad cell: one wrong scroll could otherwise give hundreds of
            // failures.
            if (!ok && result.same) {
                ADD_FAILURE() << "cell " << r << "," << c;
                result.same = false;
            }
        }
    }
    return result;
}

// On such a terminal an erase cannot be used to fill cells with the current background.
TerminalCapabilities withoutBackColourErase() {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    caps.backColourErase = false;
    return caps;
}

// A null capability means that the terminal lacks it; the renderer must then reach the same
// picture by other means. The functions below that set one to null work the same way.
TerminalCapabilities withoutEraseCharacters() {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    caps.eraseCharacters = nullptr;
    return caps;
}

TerminalCapabilities withoutRepeat() {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    caps.repeatLast = nullptr;
    return caps;
}

TerminalCapabilities repeatingOnlyAscii() {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    caps.repeatsOnlyAscii = true;
    return caps;
}

// The line-drawing sequences stay in place, so boxes still use the line set, and drawTwice()
// compares no glyphs.
TerminalCapabilities withoutUnicode() {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    caps.charset = TerminalCharset::Ascii;
    return caps;
}

TEST(TerminalRenderer, BlankRunsAreErasedAndRunsOfOneCharacterRepeatedWhereTheTerminalCan) {
    struct Case {
        const char* what;
        TerminalCapabilities caps;
        int column;
        std::string text;
        uint8_t attribute;
        std::string expected;  // in the bytes of the change
        // Must not occur anywhere in the second frame. Single letters such as X or b work here
        // because neither the changed text nor the other sequences expected contain them.
        std::string absent;
    };
    const std::string blue40(40, ' ');
    // A repeat count leaves out the character already written: 40 spaces are one space and 39
    // repeats, 30 line characters one and 29. The run of 78 from column 1 ends in column 78, next
    // to the last one, so it is written as one character, 76 repeats and one more character.
    // Blanks from column 40 reach the row's end and take ESC [K; those from column 10 stop at
    // column 49 and need a count.
    const Case cases[] = {
        {"blanks inside a row", TerminalCapabilities::xtermLike(), 10, blue40, 0x1F,
         "\x1b[97;44m\x1b[40X", std::string(40, ' ')},
        {"blanks to the end of the row", TerminalCapabilities::xtermLike(), 40, blue40, 0x1F,
         "\x1b[K", std::string(40, ' ')},
        {"no back colour erase: spaces", withoutBackColourErase(), 10, blue40, 0x1F, " \x1b[39b",
         "\x1b[40X"},
        {"no ech: spaces inside the row", withoutEraseCharacters(), 10, blue40, 0x1F, " \x1b[39b",
         "X"},
        {"no ech: el still ends the row", withoutEraseCharacters(), 40, blue40, 0x1F, "\x1b[K",
         std::string(40, ' ')},
        {"a run of one character", TerminalCapabilities::xtermLike(), 5, std::string(30, '\xcd'),
         0x1F, "\xe2\x95\x90\x1b[29b", "\xe2\x95\x90\xe2\x95\x90"},
        {"a repeat stops short of the cell beside the last", TerminalCapabilities::xtermLike(), 1,
         std::string(78, '\xcd'), 0x1F, "\xe2\x95\x90\x1b[76b\xe2\x95\x90", "\x1b[77b"},
        {"no rep: written out", withoutRepeat(), 5, std::string(30, '\xcd'), 0x1F,
         "\xe2\x95\x90\xe2\x95\x90", "b"},
        {"rep of ASCII only: others written out", repeatingOnlyAscii(), 5, std::string(30, '\xcd'),
         0x1F, "\xe2\x95\x90\xe2\x95\x90", "b"},
        {"rep of ASCII only: ASCII repeated", repeatingOnlyAscii(), 5, std::string(30, '-'), 0x1F,
         "-\x1b[29b", "--"},
        {"line-drawing set: written out", withoutUnicode(), 5, std::string(30, '\xcd'), 0x1F,
         "\x1b(0" + std::string(30, 'q'), "b"},
        {"short runs are written", TerminalCapabilities::xtermLike(), 5, "   ", 0x1F, "   ", "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row of x's makes every cell of the run a real change, and an erase or repeat that
        // goes too far destroys x's beside it, which the comparison in drawTwice() notices.
        TextScreen before = blankScreen();
        put(before, 3, 0, std::string(80, 'x'), 0x07);
        TextScreen after = before;
        put(after, 3, c.column, c.text, c.attribute);
        TwoFrames frames = drawTwice(c.caps, before, after);
        EXPECT_NE(frames.bytes.find(c.expected), std::string::npos) << frames.bytes;
        EXPECT_EQ(frames.bytes.find(c.absent), std::string::npos) << frames.bytes;
    }
}

TEST(TerminalRenderer, RepaintClearsInTheCommonestBlankWithBackColourErase) {
    TextScreen s = blankScreen(25, 80, 0x1F);
    put(s, 10, 10, "text", 0x1F);
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    s.cursorStart = 0x20;
    // The colours have to come before the clear, because the clear fills the screen with the
    // current background. White on blue is the commonest blank, so after it only the text is left
    // to draw. The cursor is hidden, so it is not moved back.
    EXPECT_EQ(renderer.frame(s), "\x1b(B\x1b[0;97;44m\x1b[H\x1b[2J\x1b[11;11Htext\x1b[?25l");

    TerminalRenderer plain(withoutBackColourErase(), 25, 80);
    EmulatedTerminal term(25, 80);
    std::string bytes = plain.frame(s);
    term.feed(bytes);
    // The 13 bytes are 3 for the character set, 3 for the colours, 3 for home and 4 for the clear.
    // The blue blanks must then be written out, so every cell is checked for background 4.
    EXPECT_EQ(bytes.substr(0, 13), "\x1b(B\x1b[m\x1b[H\x1b[2J") << "cleared in the default colours";
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) ASSERT_EQ(term.cell(r, c).background, 4) << r << "," << c;
    }
}

// Names unlike each other, as a directory's are.
std::string name(int n) {
    // The steps 5 and 7 have no factor in common with 12, so neighbouring entries get different
    // words: 0 gives "Ada Dunmore 0" and 1 gives "Fox Ko 7919". Rows this unlike can be matched
    // only with the row they really moved from. n must not be negative, since it becomes an index.
    static const char* const words[] = {"Ada",        "Brightwater", "Cy",        "Dunmore",
                                        "Evangeline", "Fox",         "Gutierrez", "Hob",
                                        "Isolde",     "Jarvis-Kent", "Ko",        "Lindqvist"};
    return std::string(words[n * 5 % 12]) + " " + words[(n * 7 + 3) % 12] + " " +
           std::to_string(n * 7919 % 10007);
}

// A list in rows 5..14 whose entries are `first`...
TextScreen listScreen(int first, int highlight = -1) {
    // The bars above and below do not move, so the region to scroll is exactly the list's, rows 6
    // to 15 in addresses.
    TextScreen s = blankScreen();
    put(s, 4, 0, std::string(80, '='), 0x1F);
    for (int i = 0; i < 10; ++i) {
        std::string text = name(first + i) + " of the list";
        // Pads the entry to 78 columns, which with the two edges fills the row exactly.
        text.resize(78, ' ');
        // The highlight is a screen row, not an entry, so it stays in place while the entries move
        // past it.
        put(s, 5 + i, 0, "|" + text + "|", 5 + i == highlight ? 0x70 : 0x1F);
    }
    put(s, 15, 0, std::string(80, '='), 0x1F);
    return s;
}

TerminalCapabilities withoutScrollRegion() {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    caps.setScrollRegion = nullptr;
    return caps;
}

TerminalCapabilities withSingleLineScrollsOnly() {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    caps.scrollForwardBy = caps.scrollReverseBy = nullptr;
    return caps;
}

// Going to a later first entry moves the rows up: the cursor goes to the region's bottom row and a
// newline scrolls it. Going back starts at its top row and uses ESC M. Several lines take one
// counted scroll such as ESC [3S where the terminal has it, else one step for each line.
TEST(TerminalRenderer, RowsThatMovedAreScrolledAndOnlyTheNewOnesDrawn) {
    struct Case {
        const char* what;
        TerminalCapabilities caps;
        int from, to;
        int highlight;
        std::string scroll;  // expected in the bytes; empty for none
        // A limit on the second frame's size that redrawing all ten rows of 80 would exceed: 120
        // has room for about one new row, 300 for three. Under the fixed bar it is 330, because
        // the bar's colours scroll along with the text and have to be put right as well.
        size_t atMost;
    };
    const Case cases[] = {
        {"down a line", TerminalCapabilities::xtermLike(), 0, 1, -1, "\x1b[6;15r\x1b[15;1H\n", 120},
        {"up a line", TerminalCapabilities::xtermLike(), 1, 0, -1, "\x1b[6;15r\x1b[6;1H\x1bM", 120},
        {"down three lines", TerminalCapabilities::xtermLike(), 0, 3, -1,
         "\x1b[6;15r\x1b[15;1H\x1b[3S", 300},
        {"up three lines, one at a time", withSingleLineScrollsOnly(), 3, 0, -1,
         "\x1b[6;15r\x1b[6;1H\x1bM\x1bM\x1bM", 300},
        {"under a fixed bar", TerminalCapabilities::xtermLike(), 0, 1, 9, "\x1b[6;15r", 330},
        {"no scroll region: drawn", withoutScrollRegion(), 0, 1, -1, "", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoFrames frames =
            drawTwice(c.caps, listScreen(c.from, c.highlight), listScreen(c.to, c.highlight));
        if (c.scroll.empty()) {
            // Any sequence that sets a scroll region would match, whatever its rows.
            EXPECT_FALSE(std::regex_search(frames.bytes, std::regex("\x1b\\[[0-9;]*r")));
        } else {
            EXPECT_NE(frames.bytes.find(c.scroll), std::string::npos) << frames.bytes;
            // A region left in place would confine later scrolling to the list's rows.
            EXPECT_NE(frames.bytes.find("\x1b[1;25r"), std::string::npos) << "region reset";
        }
        EXPECT_LE(frames.bytes.size(), c.atMost) << frames.bytes;
    }
}

TEST(TerminalRenderer, ScrollKeepsWhatIsBesideTheRegion) {
    // Rows whose right edge differs from where they go are mended after the scroll.
    TextScreen before = listScreen(0);
    TextScreen after = listScreen(1);
    // The letter depends on the row alone, f on row 5 to o on row 14, and is the same in both
    // screens. The scroll carries each letter up with its entry, so g lands on row 5 and must be
    // changed back to f.
    for (int r = 5; r < 15; ++r) put(before, r, 79, std::string(1, char('a' + r)), 0x1F);
    for (int r = 5; r < 15; ++r) put(after, r, 79, std::string(1, char('a' + r)), 0x1F);
    TwoFrames frames = drawTwice(TerminalCapabilities::xtermLike(), before, after);
    EXPECT_TRUE(frames.same);
}

}  // namespace
}  // namespace pc
