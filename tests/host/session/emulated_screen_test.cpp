#include "host/session/emulated_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/session/text_mirror.h"
#include "pc/bios/bios_data_area.h"
#include "support/bios_machine.h"
#include "support/emulated_terminal_view.h"
#include "support/screen_state.h"

namespace {

using pc::CellColour;
using pc::EmulatedScreen;

std::u32string rowText(const EmulatedScreen& s, int row) {
    std::u32string out;
    for (int c = 0; c < s.columns(); ++c) {
        char32_t ch = s.cell(row, c).chars[0];
        if (ch == pc::ScreenCell::kRightHalf) continue;
        out += ch == 0 ? U' ' : ch;
    }
    while (!out.empty() && out.back() == U' ') out.pop_back();
    return out;
}

TEST(EmulatedScreen, TextColoursAndCursor) {
    EmulatedScreen s(5, 20);
    s.write("ab\x1b[31;1mc\x1b[0m\r\nd\x1b[38;2;1;2;3me\x1b[48;5;200mf");
    EXPECT_EQ(rowText(s, 0), U"abc");
    EXPECT_EQ(rowText(s, 1), U"def");
    EXPECT_EQ(s.cell(0, 2).pen.foreground, (CellColour{CellColour::Kind::Indexed, 1}));
    EXPECT_TRUE(s.cell(0, 2).pen.bold);
    EXPECT_EQ(s.cell(0, 1).pen.foreground.kind, CellColour::Kind::Default);
    EXPECT_EQ(s.cell(1, 1).pen.foreground, (CellColour{CellColour::Kind::Rgb, 0, 1, 2, 3}));
    EXPECT_EQ(s.cell(1, 2).pen.background, (CellColour{CellColour::Kind::Indexed, 200}));
    EXPECT_EQ(s.cursorRow(), 1);
    EXPECT_EQ(s.cursorColumn(), 3);
}

TEST(EmulatedScreen, ScrollingKeepsLinesInOrder) {
    EmulatedScreen s(3, 10);
    s.write("1\r\n2\r\n3\r\n4\r\n5");
    EXPECT_EQ(rowText(s, 0), U"3");
    EXPECT_EQ(rowText(s, 1), U"4");
    EXPECT_EQ(rowText(s, 2), U"5");
    // A scroll region, scrolled down by reverse index, and an inserted character.
    s.write("\x1b[2;3r\x1b[2;1H\x1bM\x1b[r\x1b[3;1H\x1b[@x");
    EXPECT_EQ(rowText(s, 0), U"3");
    EXPECT_EQ(rowText(s, 1), U"");
    EXPECT_EQ(rowText(s, 2), U"x4");
}

std::string numberedLines(int first, int count) {
    std::string out;
    for (int i = first; i < first + count; ++i) out += "line " + std::to_string(i) + "\r\n";
    return out;
}

// Rows as wide as the screen of 12 columns used below, each a different letter.
std::string fullRows(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(12, static_cast<char>('A' + i)) + "\r\n";
    return out;
}

// Whole-screen scrolls turn the rows round; what they leave must be what a
// stock libvterm screen shows after any mix of them and other scrolls.
TEST(EmulatedScreen, ScrollsLeaveWhatAStockScreenShows) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"lines up the screen", numberedLines(1, 30) + "last"},
        {"reverse index at the top",
         numberedLines(1, 8) + "\x1b[H\x1bM\x1bMtop\x1b[5;1H\n\nbottom"},
        {"a region, then the whole screen", numberedLines(1, 7) + "\x1b[2;4r\x1b[4;1H" +
                                                numberedLines(20, 4) + "\x1b[r\x1b[6;1H" +
                                                numberedLines(30, 3)},
        {"lines inserted and deleted between scrolls", numberedLines(1, 9) +
                                                           "\x1b[2;1H\x1b[2L\x1b[4;1H\x1b[M" +
                                                           "\x1b[6;1H" + numberedLines(40, 4)},
        {"scroll up and down by count", numberedLines(1, 11) + "\x1b[2S\x1b[3T\x1b[1S" + "more"},
        {"a coloured background coming in", numberedLines(1, 6) + "\x1b[44m\n\n\x1b[0mafter"},
        {"a region scrolled down, then lines", numberedLines(1, 6) +
                                                   "\x1b[3;5r\x1b[3;1H\x1bM\x1bM" +
                                                   "\x1b[r\x1b[6;1H" + numberedLines(50, 8)},
        // A row that comes back is cleared only as far as it was written:
        // rows written by every way there is, then brought back by scrolls.
        {"full rows, then short ones", fullRows(8) + numberedLines(1, 8)},
        {"a coloured clear, then rows in the default colours",
         "\x1b[44m\x1b[2J\x1b[0m" + numberedLines(1, 9)},
        {"a coloured row comes in, is written, goes and comes again",
         numberedLines(1, 6) + "\x1b[41m\n\n\x1b[0mab\r\n" + numberedLines(10, 7)},
        {"characters inserted, erased and repeated, then scrolls",
         fullRows(6) + "\x1b[1;3H\x1b[2@\x1b[2;5H\x1b[K\x1b[3;1H\x1b[3X\x1b[4;11Hz\x1b[5b" +
             "\x1b[6;1H" + numberedLines(1, 7)},
        {"a short row moved right and erased in colour beyond its text, then scrolls",
         "ab\x1b[1;1H\x1b[8@\x1b[2;1Hcd\x1b[44m\x1b[2;5H\x1b[3X\x1b[0m\x1b[6;1H" +
             numberedLines(1, 7)},
        {"text put in the middle of a row that came back",
         fullRows(6) + "\n\x1b[6;5Hxy\n\x1b[6;11Hz\x1b[1;3Hq"},
        {"wide characters and marks at the edge, then scrolls",
         "\x1b[1;11H\xe4\xb8\xad\x1b[2;12He\xcc\x81\x1b[6;1H" + numberedLines(1, 7)},
        {"the alignment pattern, then scrolls", "\x1b#8\x1b[6;1H" + numberedLines(1, 4)},
        {"the alternate screen written full, then scrolled",
         "\x1b[?1049h" + fullRows(6) + numberedLines(1, 3)},
        {"a region of whole lines scrolled over full rows",
         fullRows(6) + "\x1b[2;5r\x1b[5;1H" + numberedLines(1, 5) + "\x1b[r"},
        // A row that comes in with another blank is not filled either.
        {"rows coming in with two backgrounds in turn, written from the left",
         fullRows(6) + nuvtest::repeat("\x1b[41m\n\r\x1b[0mab\x1b[42m\n\r\x1b[0mcdefg", 4)},
        {"a coloured row coming in, written in the middle, then left and right of that",
         fullRows(6) + "\x1b[44m\n\x1b[0m\x1b[6;5Hxy\x1b[6;1Hab\x1b[6;11Hz\x1b[6;8Hq"},
        {"a coloured row written in part, then characters inserted",
         fullRows(6) + "\x1b[45m\n\r\x1b[0mabc\x1b[6;2H\x1b[3@"},
        {"coloured rows coming in at the top, written, then scrolled up",
         fullRows(6) + "\x1b[H\x1b[41m\x1b[2T\x1b[0mab\x1b[42m\x1bM\x1b[0mcd\x1b[6;1H\n\n"},
        {"a coloured row written whole, then erased in its colour and in another",
         fullRows(6) + "\x1b[41m\n\r\x1b[0m" + std::string(12, 'x') +
             "\x1b[41m\x1b[2K\x1b[0m\x1b[6;3Hab\x1b[42m\x1b[2K\x1b[0m\x1b[6;7Hcd\x1b[1;1H"},
    };
    for (const auto& c : cases) {
        EmulatedScreen s(6, 12);
        nuvtest::EmulatedTerminalView view(6, 12);
        s.write(c.bytes);
        view.feed(c.bytes);
        for (int r = 0; r < 6; ++r) {
            for (int col = 0; col < 12; ++col) {
                char32_t ch = s.cell(r, col).chars[0];
                EXPECT_EQ(ch == 0 ? U' ' : ch, view.glyph(r, col))
                    << c.name << " " << r << "," << col;
                EXPECT_EQ(s.cell(r, col).pen, view.pen(r, col)) << c.name << " " << r << "," << col;
            }
        }
    }
}

// Rows that come in counted as blank, with one blank or another, then
// written, erased, moved and scrolled at random: the cells read back must
// be the ones a stock libvterm screen shows. (Only backgrounds: the screen
// erases with the background alone, as xterm does, and takes REP as a
// terminal does; a stock screen does neither.)
TEST(EmulatedScreen, RandomScrollsAndWritesLeaveWhatAStockScreenShows) {
    const std::vector<std::string> pieces = {
        "text ",     "ab",        "x",        std::string(12, 'w'),
        "\r\n",      "\n",        "\r",       "\x1b[41m",
        "\x1b[42m",  "\x1b[0m",   "\x1b[49m", "\x1b[H",
        "\x1b[3;5H", "\x1b[6;9H", "\x1b[4G",  "\x1b[K",
        "\x1b[1K",   "\x1b[2K",   "\x1b[J",   "\x1b[2J",
        "\x1b[2X",   "\x1b[2@",   "\x1b[3P",  "\x1b[L",
        "\x1b[M",    "\x1b[2S",   "\x1b[T",   "\x1bM",
        "\x1b[2;5r", "\x1b[r",    "\x1b#8",
    };
    std::mt19937 random(777);
    for (int round = 0; round < 300; ++round) {
        std::string stream;
        int length = 5 + static_cast<int>(random() % 50);
        for (int i = 0; i < length; ++i) stream += pieces[random() % pieces.size()];
        EmulatedScreen s(6, 12);
        nuvtest::EmulatedTerminalView view(6, 12);
        s.write(stream);
        view.feed(stream);
        for (int r = 0; r < 6; ++r) {
            for (int col = 0; col < 12; ++col) {
                char32_t ch = s.cell(r, col).chars[0];
                ASSERT_EQ(ch == 0 ? U' ' : ch, view.glyph(r, col))
                    << ::testing::PrintToString(stream) << " " << r << "," << col;
                ASSERT_EQ(s.cell(r, col).pen, view.pen(r, col))
                    << ::testing::PrintToString(stream) << " " << r << "," << col;
            }
        }
    }
}

TEST(EmulatedScreen, WideAndCombiningCharactersAndAlternateScreen) {
    EmulatedScreen s(3, 10);
    s.write(
        "\xe4\xb8\xad"
        "e\xcc\x81");
    EXPECT_EQ(s.cell(0, 0).chars[0], U'\u4E2D');
    EXPECT_EQ(s.cell(0, 1).chars[0], pc::ScreenCell::kRightHalf);
    EXPECT_EQ(s.cell(0, 2).chars[0], U'e');
    EXPECT_EQ(s.cell(0, 2).chars[1], U'\u0301');
    s.write(
        "\x1b[?1049h\x1b[H"
        "alt");
    EXPECT_TRUE(s.alternateScreen());
    EXPECT_EQ(rowText(s, 0), U"alt");
    s.write("\x1b[?1049l");
    EXPECT_FALSE(s.alternateScreen());
    EXPECT_EQ(s.cell(0, 0).chars[0], U'\u4E2D');
}

TEST(EmulatedScreen, ShrinkingDropsLinesAboveTheCursor) {
    EmulatedScreen s(5, 10);
    // Scrolled first, so that the rows are turned round when it shrinks.
    s.write("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n\x1b[2J\x1b[Ha\r\nb\r\nc\r\nd\r\ne");
    s.resize(3, 8);
    EXPECT_EQ(rowText(s, 0), U"c");
    EXPECT_EQ(rowText(s, 2), U"e");
    EXPECT_EQ(s.cursorRow(), 2);
    s.write("\r\nf");
    EXPECT_EQ(rowText(s, 2), U"f");
}

// A program's left and right margins, on a terminal that takes them and on
// one that ignores them (it scrolls whole lines then): the screen holds
// what that terminal shows.
TEST(EmulatedScreen, LeftRightMarginsAsTheTerminalTakesThem) {
    struct Case {
        bool margins;
        std::u32string top, bottom;
    };
    for (const Case& c :
         {Case{true, U"aaXXXaaaaa", U"bb   bbbbb"}, Case{false, U"bbXXXbbbbb", U""}}) {
        SCOPED_TRACE(c.margins);
        EmulatedScreen s(2, 10);
        s.setLeftRightMargins(c.margins);
        // Two full rows; margins at columns 3 to 5, then a line scrolled in.
        s.write("aaaaaaaaaa\r\nbbbbbbbbbb\x1b[?69h\x1b[3;5s\x1b[2;3HXXX\n");
        EXPECT_EQ(rowText(s, 0), c.top);
        EXPECT_EQ(rowText(s, 1), c.bottom);
        // Two modes in one sequence: the margins' is left out alike.
        EmulatedScreen t(2, 10);
        t.setLeftRightMargins(c.margins);
        t.write("aaaaaaaaaa\r\nbbbbbbbbbb\x1b[?7;69h\x1b[3;5s\x1b[2;3HXXX\n");
        EXPECT_EQ(rowText(t, 0), c.top);
    }
}

// What paintRows puts on a terminal is what the screen holds.
TEST(EmulatedScreen, PaintedRowsReproduceTheCells) {
    EmulatedScreen s(4, 12);
    s.write("\x1b[1;33;44mhi\x1b[0m \xe4\xb8\xad\x1b[7mrev\r\n\x1b[38;2;9;8;7mrgb");
    nuvtest::EmulatedTerminalView view(4, 12);
    view.feed(s.paintRows(0, 4));
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 12; ++c) {
            if (s.cell(r, c).chars[0] == pc::ScreenCell::kRightHalf) continue;
            char32_t want = s.cell(r, c).chars[0] == 0 ? U' ' : s.cell(r, c).chars[0];
            EXPECT_EQ(view.glyph(r, c), want) << r << "," << c;
            EXPECT_EQ(view.pen(r, c), s.cell(r, c).pen) << r << "," << c;
        }
    }
}

TEST(EmulatedScreen, KnowsWhenTheNextCharacterWraps) {
    const std::string full(20, '=');
    struct Case {
        std::vector<std::string> writes;
        bool pending;
    };
    for (const Case& c : std::vector<Case>{
             {{full}, true},
             {{full.substr(0, 7), full.substr(7)}, true},
             {{full.substr(1)}, false},
             {{full + "\x1b[0m\x07"}, true},
             {{full, "\x1b[31m"}, true},
             {{full + "x"}, false},
             {{full + "\r"}, false},
             {{full, "\x1b[2;5H"}, false},
             // A movement that leaves the cursor where it is ends it too.
             {{full + "\x1b[1;20H"}, false},
             {{full, "\x1b[C"}, false},
             {{full + "\x1b]0;a title [C\x07"}, true},
             {{"\x1b[1;20Hz"}, true},
             {{"\x1b[1;20H"}, false},
             {{"\x1b[1;19H\xe7\x95\x8c"}, true},
             {{full, "\x1b[3;1Hab"}, false},
         }) {
        EmulatedScreen s(5, 20);
        std::string all;
        for (const std::string& w : c.writes) {
            s.write(w);
            all += w + " | ";
        }
        EXPECT_EQ(s.pendingWrap(), c.pending) << all;
    }
}

TEST(TextMirror, FirstEightyColumnsAsCodePage437) {
    nuvtest::BiosMachine rig;
    pc::TextMirror mirror(rig.machine);
    EmulatedScreen s(25, 100);
    s.write("\x1b[1;34;47m\xe2\x94\x82x\x1b[0m\x1b[1;81Hbeyond\x1b[3;5H");
    mirror.update(s);
    auto cell = [&](int row, int column) {
        return rig.machine.memory().read16(0xB8000 + static_cast<uint32_t>(row * 80 + column) * 2);
    };
    EXPECT_EQ(cell(0, 0), 0x79B3);  // bright blue on light grey, CP437 vertical line
    EXPECT_EQ(cell(0, 1), 0x7978);
    EXPECT_EQ(cell(0, 79), 0x0720);
    EXPECT_EQ(rig.machine.memory().read8(pc::bda::linear(pc::bda::kCursorPositions)), 4);
    EXPECT_EQ(rig.machine.memory().read8(pc::bda::linear(pc::bda::kCursorPositions + 1)), 2);

    // Cells the machine's code paints are taken into the screen as they look.
    rig.machine.memory().write16(0xB8000 + 2 * 80 * 2, 0x1E41);
    mirror.adoptMachineCells(s);
    EXPECT_EQ(s.cell(2, 0).chars[0], U'A');
    EXPECT_EQ(pc::TextMirror::attributeFor(s.cell(2, 0).pen), 0x1E);
}

}  // namespace
