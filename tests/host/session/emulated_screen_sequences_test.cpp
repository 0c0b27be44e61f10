// What a hosted program's escape sequences do to the emulated screen where
// libvterm on its own would hang, crash, or show something other than a
// terminal (xterm) shows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/session/emulated_screen.h"
#include "host/session/terminal_modes.h"
#include "support/screen_state.h"

namespace {

using pc::EmulatedScreen;

using nuvtest::repeat;

// Only the first code point of each cell is used: an empty cell becomes a blank and anything
// beyond ASCII a '?'. Trailing blanks are dropped, so expected rows need no padding to the
// screen's width.
std::string rowText(const EmulatedScreen& s, int row) {
    std::string out;
    for (int c = 0; c < s.columns(); ++c) {
        char32_t ch = s.cell(row, c).chars[0];
        out += ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Whole, byte by byte, and cut every 7 bytes.
void feedEveryWay(const std::string& bytes, int way, EmulatedScreen& s) {
    // Small pieces split escape sequences and UTF-8 characters between writes, so the screen has
    // to carry its state from one to the next. The last piece may be shorter: 10 bytes cut by 7 go
    // in as 7 and 3.
    if (way == 0) {
        s.write(bytes);
        return;
    }
    size_t step = way == 1 ? 1 : 7;
    for (size_t at = 0; at < bytes.size(); at += step)
        s.write(std::string_view(bytes).substr(at, step));
}

TEST(EmulatedScreenSequences, NoSequenceHangsOrCrashesTheScreen) {
    // The threadsafe style runs the test binary afresh for each death test instead of only
    // forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Leading zeros leave the value of the count at 3 but stretch its text to 301 digits.
    const std::string zeros(300, '0');
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"REP after a lone combining mark", "x\r\xcc\x81\x1b[3b"},
        {"REP after a C1 control in UTF-8", "ab\xc2\x80\x1b[3b"},
        {"REP before any character, its count longer than a write", "\x1b[" + zeros + "3b"},
        {"REP after a combining mark, its count longer than a write",
         "x\r\xcc\x81\x1b[" + zeros + "3b"},
        {"REP with many parameters", "x\r\xcc\x81\x1b[" + repeat("1;", 40) + "b"},
        {"SGR with more parameters than libvterm has room for",
         repeat("\x1b[" + repeat("1;", 20) + "31mred", 3)},
        {"a cursor move with many empty parameters", "\x1b[" + std::string(100, ';') + "Hx"},
        {"many colon sub-parameters", "\x1b[38" + repeat(":2", 30) + "mx"},
        {"many parameters cut by ESC", "\x1b[" + repeat("2;", 30) + "\x1b[31mx"},
        {"many parameters cancelled", "\x1b[" + repeat("2;", 30) + "\x18x"},
    };
    for (const Case& c : cases) {
        for (int way = 0; way < 3; ++way) {
            // Each case runs in a child process. A crash ends it with a signal, and so does a hang
            // once the alarm goes off after 10 seconds; only reaching _Exit gives the expected
            // code 0.
            EXPECT_EXIT(
                {
                    alarm(10);
                    EmulatedScreen s(5, 20);
                    feedEveryWay(c.bytes, way, s);
                    std::_Exit(0);
                },
                ::testing::ExitedWithCode(0), "")
                << c.name << ", way " << way;
        }
    }
}

TEST(EmulatedScreenSequences, TheScreenFollowsWhatATerminalDoes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> rows;  // the first rows' text
        int cursorRow;
        int cursorColumn;
    };
    const std::string longZeros(300, '0');
    // Expected rows and columns count from 0, unlike the positions in the sequences. In the first
    // case mode 4 makes XY push abcdef along, leaving the cursor at column 2; a column far too
    // large stops at 19, the last of 20. Where 7 or 8 follows an escape the literal is split,
    // since the digit would otherwise become part of the hex escape.
    const std::vector<Case> cases = {
        {"insert mode as a later parameter", "abcdef\r\x1b[1;4hXY", {"XYabcdef"}, 0, 2},
        {"insert mode reset by a later parameter", "abcdef\r\x1b[4h\x1b[1;4lXY", {"XYcdef"}, 0, 2},
        {"origin mode as a later private parameter",
         "\x1b[3;4r\x1b[?25;6h\x1b[1;1HX",
         {"", "", "X"},
         2,
         1},
        {"REP right after a character", "ab\x1b[3b", {"abbbb"}, 0, 5},
        {"REP after a control repeats nothing", "ab\r\x1b[3b", {"ab"}, 0, 0},
        {"REP after another sequence repeats nothing", "ab\x1b[31m\x1b[3b", {"ab"}, 0, 2},
        {"REP with a count longer than a write", "ab\x1b[" + longZeros + "3b", {"abbbb"}, 0, 5},
        {"a value beyond what a terminal keeps",
         "\x1b[2;99999999999999Hx",
         {"", "                   x"},
         1,
         19},
        {"SGR with more parameters than libvterm has room for",
         "\x1b[" + repeat("0;", 20) + "7mX",
         {"X"},
         0,
         1},
        {"soft reset: insert mode off, cursor kept",
         "abcdef\x1b[4h\x1b[1;3H\x1b[!pXY",
         {"abXYef"},
         0,
         4},
        {"soft reset: origin mode and margins off",
         "\x1b[3;4r\x1b[?6h\x1b[!p\x1b[1;1HX",
         {"X"},
         0,
         1},
        {"soft reset: line drawing off", "\x1b(0q\x1b[!pq", {"?q"}, 0, 2},
        {"soft reset: the saved cursor at home",
         "\x1b[3;5H\x1b"
         "7\x1b[!p\x1b[2;2H\x1b"
         "8X",
         {"X"},
         0,
         1},
    };
    for (const Case& c : cases) {
        for (int way = 0; way < 3; ++way) {
            EmulatedScreen s(5, 20);
            feedEveryWay(c.bytes, way, s);
            for (size_t r = 0; r < c.rows.size(); ++r)
                EXPECT_EQ(rowText(s, static_cast<int>(r)), c.rows[r]) << c.name << ", way " << way;
            EXPECT_EQ(s.cursorRow(), c.cursorRow) << c.name << ", way " << way;
            EXPECT_EQ(s.cursorColumn(), c.cursorColumn) << c.name << ", way " << way;
        }
    }
}

TEST(EmulatedScreenSequences, ModesSetTogetherReachTheScreenAsTheyReachTheTracker) {
    EmulatedScreen s(5, 20);
    pc::TerminalModes modes;
    // Each list contains 1049, the alternate screen, among other modes, so its final letter alone
    // gives the expected state: h switches it on and l off.
    for (const std::string& sequence :
         {std::string("\x1b[?25;1049h"), std::string("\x1b[?1;2004;1049l"),
          std::string("\x1b[?2004;1049h"), std::string("\x1b[?25;7;1049l")}) {
        s.write(sequence);
        modes.apply(sequence);
        bool alternate = sequence.back() == 'h';
        EXPECT_EQ(s.alternateScreen(), alternate) << sequence;
    }
    // Soft reset: the pen and the cursor's style as the terminal's own.
    s.write("\x1b[31m\x1b[4 q");
    modes.apply("\x1b[4 q");
    // The loop ended with mode 25 off, which hides the cursor, so its being visible below is the
    // work of this soft reset, as are the default pen and the style of -1.
    s.write("\x1b[!p");
    modes.apply("\x1b[!p");
    EXPECT_EQ(s.pen(), pc::CellPen{});
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_EQ(modes.cursorStyle(), -1);
}

}  // namespace
