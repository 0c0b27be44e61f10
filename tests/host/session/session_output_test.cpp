#include "host/session/session_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/session/emulated_screen.h"
#include "host/session/terminal_modes.h"
#include "support/emulated_terminal_view.h"

namespace {

constexpr int kRows = 6;
constexpr int kColumns = 20;

// What the terminal shows, cell by cell, against what the program drew.
void expectTerminalShowsScreen(const nuvtest::EmulatedTerminalView& terminal,
                               const pc::EmulatedScreen& screen, const std::string& what) {
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            char32_t ch = screen.cell(r, c).chars[0];
            EXPECT_EQ(terminal.glyph(r, c), ch == 0 ? U' ' : ch) << what << " " << r << "," << c;
            EXPECT_EQ(terminal.pen(r, c), screen.cell(r, c).pen) << what << " " << r << "," << c;
        }
    }
    EXPECT_EQ(terminal.cursor(), std::make_pair(screen.cursorRow(), screen.cursorColumn())) << what;
}

// The session's terminal is on its alternate screen from start to end; a
// hosted program that switches screens itself (an editor, a pager) must not
// take it off it, or the terminal shows what was there before the session
// and the program's own screen is lost from view.
TEST(SessionOutput, AProgramsSwitchOfScreensKeepsTheTerminalOnTheSessionsScreen) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    };
    const std::string shell = "$ ls\r\nfile one\r\n\x1b[32mgreen\x1b[0m\r\n$ ";
    const Case cases[] = {
        {"vim's 1049", {shell, "\x1b[?1049h\x1b[22;0;0t\x1b[H\x1b[2J~\r\n~ text", "\x1b[?1049l"}},
        {"less's 1048 and 1047",
         {shell, "\x1b[?1048h\x1b[?1047h\x1b[Hpage", "\x1b[?1047l\x1b[?1048l"}},
        {"the old 47", {shell, "\x1b[?47h\x1b[Hold", "\x1b[?47l"}},
        {"a switch inside a piece, with another mode in the same sequence",
         {shell + "\x1b[?1049;1h\x1b[Hin\x1b[34mblue", "more\x1b[?1049;1l$ back\x1b[31mred"}},
        {"entered twice, left once", {shell, "\x1b[?1049h\x1b[?1049hx", "\x1b[?1049ly"}},
        {"left without entering", {shell, "\x1b[?1049lz"}},
    };
    // Also with the screen taking the output on a thread of its own.
    for (bool pipelined : {false, true})
        for (const Case& c : cases) {
            pc::EmulatedScreen screen(kRows, kColumns);
            pc::TerminalModes modes;
            nuvtest::EmulatedTerminalView terminal(kRows, kColumns, true);
            terminal.feed("\x1b[?1049h");
            pc::SessionOutput output;
            output.attach(&screen, nullptr, &modes,
                          [&](std::string_view bytes) { terminal.feed(bytes); });
            output.setPipelined(pipelined);
            for (const std::string& piece : c.pieces) {
                output.write(piece);
                output.settle();
                expectTerminalShowsScreen(
                    terminal, screen,
                    std::string(c.name) + (pipelined ? " pipelined" : "") + " after " + piece);
            }
        }
}

// A reset (RIS, as `reset` sends) takes some terminals (VTE's, WezTerm)
// back to their normal screen: the session's screen is put back after it.
TEST(SessionOutput, AResetIsFollowedByTheSessionsScreenAgain) {
    const std::vector<std::vector<std::string>> cases = {
        {"$ ls\r\nfile\r\n$ reset",
         "\x1b"
         "c$ after"},
        {"$ vim", "\x1b[?1049h\x1b[Hfull screen",
         "\x1b"
         "c\x1b[?1049l$ back"},
        {"$ two\x1b"
         "c$ in one piece\x1b"
         "cx"},
    };
    for (const std::vector<std::string>& pieces : cases) {
        pc::EmulatedScreen screen(kRows, kColumns);
        pc::TerminalModes modes;
        nuvtest::EmulatedTerminalView terminal(kRows, kColumns, true);
        terminal.feed("what was there before the session\x1b[?1049h\x1b[H");
        // This terminal shows its normal screen after a reset.
        auto feed = [&](std::string_view bytes) {
            for (size_t at; (at = bytes.find("\x1b"
                                             "c")) != std::string_view::npos;) {
                terminal.feed(bytes.substr(0, at + 2));
                terminal.feed("\x1b[?1049l");
                bytes.remove_prefix(at + 2);
            }
            terminal.feed(bytes);
        };
        pc::SessionOutput output;
        output.attach(&screen, nullptr, &modes, feed);
        output.setReentry("\x1b[?1049h");
        for (const std::string& piece : pieces) {
            output.write(piece);
            expectTerminalShowsScreen(terminal, screen, "after " + piece);
        }
        // The session ends: what was there before it comes back.
        terminal.feed("\x1b[?1049l");
        std::u32string top;
        for (int c = 0; c < 9; ++c) top += terminal.glyph(0, c);
        EXPECT_EQ(top, U"what was ") << pieces.back();
    }
}

// The modes of a piece whose sequences were found with its boundary are
// taken from those; a write of other bytes than the ones expected tracks
// its own.
TEST(SessionOutput, AWriteOfOtherBytesThanExpectedTracksItsOwnModes) {
    const std::string expected = "\x1b[?1h\x1b[?2004h";
    std::vector<pc::OutputScanner::Span> found;
    ASSERT_EQ(pc::OutputScanner::boundary(expected, expected.size(), &found), expected.size());
    for (const std::string& written :
         {expected, std::string("\x1b[?1h\x1b[?1000h"), std::string("\x1b[?1h"),
          std::string("\x1b[?2004h\x1b[?1h")}) {
        pc::TerminalModes modes;
        pc::SessionOutput output;
        output.attach(nullptr, nullptr, &modes, [](std::string_view) {});
        output.expect(expected, &found);
        output.write(written);
        pc::TerminalModes walked;
        pc::OutputScanner::track(written, walked);
        EXPECT_EQ(modes.restoreBytes(), walked.restoreBytes()) << ::testing::PrintToString(written);
    }
}

}  // namespace
