// The real nuvr in tmux: the session it boots around the user's shell, the
// window popped up over what runs in it and every row put back, the later
// runs that reach the resident copy, and the faults a session must live
// through without losing the terminal.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "config/settings.h"
#include "support/emulated_terminal_view.h"
#include "support/nuv_files.h"
#include "support/pty_modem.h"
#include "support/real_binary.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nuvtest::TmuxSession;

// What a styled capture shows, cell by cell: each row's characters with
// their colours and attributes, however tmux chose to write them. tmux
// carries the pen from the end of one row to the next (it writes only what
// changes), so a row's first cells take the pen the row before left.
std::string cellsOf(const std::string& styled, int rows = 60, int columns = 200) {
    nuvtest::EmulatedTerminalView view(rows, columns);
    std::string text;
    for (char c : styled) {
        if (c == '\n') text += '\r';
        text += c;
    }
    view.feed(text);
    std::string out;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            pc::CellPen pen = view.pen(r, c);
            char32_t glyph = view.glyph(r, c);
            out += std::to_string(static_cast<uint32_t>(glyph)) + "/" +
                   pc::EmulatedScreen::sgrFor(pen).substr(1) + " ";
        }
        out += "\n";
    }
    return out;
}

// The rows from `first` (1-based) on of cellsOf's picture.
std::string rowsFrom(const std::string& cells, int first) {
    size_t at = 0;
    for (int row = 1; row < first && at != std::string::npos; ++row) at = cells.find('\n', at) + 1;
    return cells.substr(at);
}

// The rows (numbered from 1) where two of cellsOf's pictures differ, both
// ways, for a failure's message.
std::string differingRows(const std::string& expected, const std::string& actual, int first = 1) {
    std::string out;
    size_t e = 0, a = 0;
    for (int row = first; e < expected.size() || a < actual.size(); ++row) {
        size_t eEnd = std::min(expected.find('\n', e), expected.size());
        size_t aEnd = std::min(actual.find('\n', a), actual.size());
        std::string x = expected.substr(e, eEnd - e), y = actual.substr(a, aEnd - a);
        if (x != y) out += "row " + std::to_string(row) + "\n was " + x + "\n  is " + y + "\n";
        e = eEnd + 1;
        a = aEnd + 1;
    }
    return out;
}

// One cell (1-based) of cellsOf's picture.
std::string cellAt(const std::string& cells, int row, int column) {
    std::string line = rowsFrom(cells, row);
    size_t at = 0;
    for (int c = 1; c < column; ++c) at = line.find(' ', at) + 1;
    return line.substr(at, line.find(' ', at) - at);
}

class ResidentSessionRealBinary : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(nuvr())) GTEST_SKIP() << "nuvr not built";
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
        // A build whose nuvr cannot go resident yet says so and ends: nothing to host.
        if (nuvtest::runCommand("grep -q 'resident operation is not available' " +
                                nuvtest::shellQuoted(nuvr()))
                .exitCode == 0) {
            GTEST_SKIP() << "this nuvr does not go resident";
        }
        std::string sample = nuvtest::sourceDir() + "/sample";
        for (const char* name : {"NUV.CNF", "NUV.DIR"}) {
            home_.write(name, nuvtest::readHostFile(sample + "/" + name));
        }
    }
    static std::string nuvr() { return nuvtest::buildDir() + "/nuvr"; }
    // The shell that runs in tmux, starting the first nuvr.
    std::string command(const std::string& extraEnvironment = "",
                        const std::string& com1 = "") const {
        std::string home = nuvtest::shellQuoted(home_.path());
        return "printf 'BEFORE-MARK\\n'; cd " + home + " && env LANG=C.UTF-8 NUV_HOME=" + home +
               " NUV_COM1=" + nuvtest::shellQuoted(com1) +
               " NUV_COM2= SHELL=/bin/sh PS1='$ ' PATH=" +
               nuvtest::shellQuoted(nuvtest::buildDir()) + ":/usr/bin:/bin " + extraEnvironment +
               " nuvr; echo EXIT=$?";
    }
    // Types text into the hosted shell and runs it.
    static void run(const TmuxSession& tmux, const std::string& line) {
        tmux.keys("-l " + nuvtest::shellQuoted(line));
        tmux.keys("Enter");
    }
    static void bootSession(const TmuxSession& tmux) {
        ASSERT_TRUE(tmux.waitForText("\n$")) << tmux.screen();
        tmux.settle();
    }
    // A hot key is dropped when DOS stays busy for a second (a write to a
    // loaded terminal can take that long): pressed again, as a user would.
    // One that comes while the window is up is dropped too, so a slow first
    // pop-up is not disturbed by the second press.
    static void popUp(const TmuxSession& tmux) {
        bool up = false;
        for (int press = 0; press < 3 && !up; ++press) {
            tmux.keys("M-Space");
            up = tmux.waitForText("Esc:Exit", 5s);
        }
        ASSERT_TRUE(up) << tmux.screen();
        tmux.settle();
    }
    // Leaves the window and waits until the screen is the one before it.
    static void popDownTo(const TmuxSession& tmux, const std::string& before) {
        tmux.keys("Escape");
        nuvtest::waitUntil([&] { return cellsOf(tmux.styledScreen()) == cellsOf(before); }, 5s);
        EXPECT_EQ(cellsOf(tmux.styledScreen()), cellsOf(before)) << tmux.styledScreen();
    }
    // A home whose window dials John Smith through COM1 (the hot key Alt+Space).
    void writeDialingHome() {
        nuv::Settings settings = nuvtest::ColourSetSettings();
        settings.ComPort = 1;
        settings.HotKey = 0x0839;
        home_.write("NUV.CNF", nuvtest::ConfigFile(settings));
        home_.write("NUV.DIR",
                    nuvtest::DirectoryFile({nuvtest::Entry("JS", "Smith, John", "", "234-5678")}));
    }
    nuvtest::ScratchHome home_;
};

TEST_F(ResidentSessionRealBinary, WindowOverShellOutputAndEveryRowBackWithItsColours) {
    TmuxSession tmux(command(), 100, 30);
    bootSession(tmux);
    // The banner stays above the shell's first prompt, as at a DOS prompt.
    EXPECT_NE(tmux.row(1).find("NUVr"), std::string::npos) << tmux.screen();
    EXPECT_TRUE(tmux.alternateScreen());
    run(tmux,
        "seq 1 12; printf '\\033[31mred \\033[1;44mbold on blue\\033[0m \\033[38;2;10;200;30mrgb "
        "\\303\\251t\\303\\251 \\344\\270\\255\\346\\226\\207\\033[0m\\n'; "
        "printf '%099d|\\n' 7");
    ASSERT_TRUE(tmux.waitForText("bold on blue")) << tmux.screen();
    tmux.settle();
    std::string before = tmux.styledScreen();

    popUp(tmux);
    EXPECT_NE(tmux.row(15).find("NUVr"), std::string::npos) << tmux.screen();
    EXPECT_NE(tmux.row(20).find("AB    Abbott"), std::string::npos) << tmux.screen();
    tmux.keys("Down");
    tmux.keys("Down");
    tmux.settle();
    EXPECT_NE(tmux.row(20).find("CD    Cedar"), std::string::npos) << tmux.screen();
    popDownTo(tmux, before);

    // The shell carries on where it was, and the window keeps its place.
    run(tmux, "echo after-window");
    ASSERT_TRUE(tmux.waitForText("after-window\n$")) << tmux.screen();
    popUp(tmux);
    EXPECT_NE(tmux.row(20).find("CD    Cedar"), std::string::npos) << tmux.screen();
    tmux.keys("Escape");
}

TEST_F(ResidentSessionRealBinary, WindowOverLessOnTheAlternateScreenAndOverNuvn) {
    home_.write("long.txt", [] {
        std::string text;
        for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + " of a long file\n";
        return text;
    }());
    TmuxSession tmux(command(), 90, 28);
    bootSession(tmux);
    run(tmux, "less -R long.txt");
    ASSERT_TRUE(tmux.waitForText("line 20 of a long file")) << tmux.screen();
    tmux.settle();
    std::string before = tmux.styledScreen();
    popUp(tmux);
    popDownTo(tmux, before);
    // Keys reach less again, in its own modes.
    tmux.keys("G");
    ASSERT_TRUE(tmux.waitForText("line 200 of a long file")) << tmux.screen();
    tmux.keys("q");
    ASSERT_TRUE(tmux.waitForText("\n$")) << tmux.screen();

    // nuvn is an ordinary program in the session.
    run(tmux, "nuvn");
    ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
    tmux.settle();
    before = tmux.styledScreen();
    popUp(tmux);
    popDownTo(tmux, before);
    tmux.keys("Down");
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Exit to DOS (y/n) ?")) << tmux.screen();
    tmux.keys("y");
    ASSERT_TRUE(tmux.waitForText("\n$")) << tmux.screen();
}

// vim sets more of the terminal than less does (a scroll region, the cursor
// keys, its own cursor): its screen and cursor are back after the window,
// and it takes keys as before.
TEST_F(ResidentSessionRealBinary, WindowOverVim) {
    if (nuvtest::runCommand("command -v vim >/dev/null").exitCode != 0) GTEST_SKIP() << "no vim";
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "vim line " + std::to_string(i) + "\n";
    home_.write("text.txt", text);
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    run(tmux, "vim -u NONE -i NONE -N -n text.txt");
    ASSERT_TRUE(tmux.waitForText("vim line 20")) << tmux.screen();
    tmux.keys("5j");
    tmux.settle();
    const std::string cursor = "#{cursor_x},#{cursor_y} #{cursor_flag}";
    std::string before = tmux.styledScreen(), cursorBefore = tmux.format(cursor);
    EXPECT_EQ(cursorBefore, "0,5 1\n");
    popUp(tmux);
    popDownTo(tmux, before);
    EXPECT_EQ(tmux.format(cursor), cursorBefore);
    tmux.keys("G");
    ASSERT_TRUE(tmux.waitForText("vim line 100")) << tmux.screen();
    tmux.keys(":q!");
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForText("\n$")) << tmux.screen();
}

// The session's screen stays on the terminal when a program that used the
// alternate screen ends (less, nuvn), and the screen before the session
// comes back only when the session ends.
TEST_F(ResidentSessionRealBinary, ProgramsLeavingTheAlternateScreenLeaveTheSessionsScreen) {
    home_.write("long.txt", std::string(200, 'x') + "\n");
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    run(tmux, "echo inner-mark");
    ASSERT_TRUE(tmux.waitForText("inner-mark\n$")) << tmux.screen();
    for (const char* program : {"less long.txt", "nuvn"}) {
        run(tmux, program);
        if (std::string(program) == "nuvn") {
            ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
            tmux.keys("Down");
            ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
            tmux.keys("Escape");
            ASSERT_TRUE(tmux.waitForText("Exit to DOS (y/n) ?")) << tmux.screen();
            tmux.keys("y");
        } else {
            ASSERT_TRUE(tmux.waitForText("xxxxx")) << tmux.screen();
            tmux.keys("q");
        }
        ASSERT_TRUE(tmux.waitForText(std::string(program) + "\n$")) << tmux.screen();
        EXPECT_TRUE(tmux.alternateScreen()) << program;
        EXPECT_NE(tmux.row(1).find("NUVr"), std::string::npos) << program << "\n" << tmux.screen();
        EXPECT_NE(tmux.screen().find("inner-mark"), std::string::npos) << tmux.screen();
        EXPECT_EQ(tmux.screen().find("BEFORE-MARK"), std::string::npos) << tmux.screen();
    }
    run(tmux, "exit");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_FALSE(tmux.alternateScreen());
    EXPECT_EQ(tmux.row(1), "BEFORE-MARK") << tmux.screen();
    EXPECT_EQ(tmux.row(2), "EXIT=0") << tmux.screen();
}

// What the hosted program set on the terminal is the terminal's again after
// the window: cursor place and visibility, insert, autowrap, origin mode
// and scroll region, cursor-key and keypad modes, mouse reports, and the
// pen its next character is written in. While the window is up the mouse
// reports are off, so that the window gets plain keys.
TEST_F(ResidentSessionRealBinary, TheProgramsTerminalStateIsBackAfterTheWindow) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    run(tmux,
        "clear; printf '\\033[?1000h\\033[?1006h\\033[?1h\\033=\\033[4h\\033[?7l"
        "\\033[3;20r\\033[?6h\\033[?25l\\033[5;7H\\033[1;31m'; "
        "while [ ! -e go ]; do sleep 0.1; done; printf X; sleep 30");
    const std::string state =
        "#{cursor_x},#{cursor_y} cursor #{cursor_flag} insert #{insert_flag} wrap #{wrap_flag} "
        "origin #{origin_flag} region #{scroll_region_upper}-#{scroll_region_lower} keys "
        "#{keypad_cursor_flag}#{keypad_flag} mouse #{mouse_standard_flag}#{mouse_sgr_flag} "
        "alternate #{alternate_on}";
    const std::string set =
        "6,6 cursor 0 insert 1 wrap 0 origin 1 region 2-19 keys 11 mouse 11 alternate 1\n";
    ASSERT_TRUE(nuvtest::waitUntil([&] { return tmux.format(state) == set; }, 5s))
        << tmux.format(state);
    tmux.settle();
    std::string before = tmux.styledScreen();

    popUp(tmux);
    EXPECT_EQ(tmux.format("mouse #{mouse_any_flag}"), "mouse 0\n");
    popDownTo(tmux, before);
    EXPECT_TRUE(nuvtest::waitUntil([&] { return tmux.format(state) == set; }, 5s))
        << tmux.format(state);

    home_.write("go", "");
    ASSERT_TRUE(nuvtest::waitUntil([&] { return tmux.row(7) == "      X"; }, 5s)) << tmux.screen();
    // Row 7, column 7: bold and red, as the program left the pen.
    EXPECT_EQ(cellAt(cellsOf(tmux.styledScreen()), 7, 7), cellAt(cellsOf("\x1b[1;31mX"), 1, 1))
        << tmux.styledScreen();
    tmux.keys("C-c");
}

// Alt+Ctrl+Space is not the hot key Alt+Space: its bytes reach the program.
TEST_F(ResidentSessionRealBinary, AltCtrlSpaceReachesTheProgram) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    run(tmux, "od -c");
    tmux.settle();
    tmux.keys("C-M-Space");
    tmux.keys("C-d");
    tmux.keys("C-d");
    ASSERT_TRUE(tmux.waitForText("033  \\0")) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("Esc:Exit"), std::string::npos) << tmux.screen();
    ASSERT_TRUE(tmux.waitForText("\n$")) << tmux.screen();
    popUp(tmux);
    tmux.keys("Escape");
}

// Under a program that keeps writing (here the top rows, over and over),
// the rows it does not write are back as they were after the window, and
// its output goes on.
TEST_F(ResidentSessionRealBinary, EveryRowBackWhileAProgramFloodsOutput) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    run(tmux,
        "clear; printf '\\n\\n\\n'; printf '\\033[33;44mstatic %s\\033[0m\\n' $(seq 4 23); "
        "i=0; while [ ! -e stop ]; do printf '\\033[1;1H\\033[32mflood %d\\033[K' $i; "
        "i=$((i+1)); done");
    ASSERT_TRUE(tmux.waitForText("flood 1")) << tmux.screen();
    ASSERT_TRUE(tmux.waitForText("static 23")) << tmux.screen();
    std::string before = rowsFrom(cellsOf(tmux.styledScreen()), 4);

    popUp(tmux);
    std::string shown = tmux.screen();
    tmux.keys("Escape");
    EXPECT_TRUE(
        nuvtest::waitUntil([&] { return rowsFrom(cellsOf(tmux.styledScreen()), 4) == before; }, 5s))
        << differingRows(before, rowsFrom(cellsOf(tmux.styledScreen()), 4), 4);
    std::string floodRow = tmux.row(1);
    EXPECT_TRUE(nuvtest::waitUntil([&] { return tmux.row(1) != floodRow; }, 5s))
        << "the flood did not go on";
    EXPECT_NE(shown.find("flood"), std::string::npos) << shown;
    // The flood ends of itself: a Ctrl-C now and then left a terminal
    // (tmux, with or without the session) without the shell's next prompt.
    // Its prompt comes after the last line of the flood, on the top row.
    home_.write("stop", "");
    EXPECT_TRUE(nuvtest::waitUntil([&] { return tmux.row(1).find('$') != std::string::npos; }, 10s))
        << tmux.screen();
}

// nuvc is an ordinary program in the session, and the window comes over
// its form and goes again.
TEST_F(ResidentSessionRealBinary, WindowOverNuvc) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    run(tmux, "nuvc");
    ASSERT_TRUE(tmux.waitForText("Esc:Exit")) << tmux.screen();
    tmux.settle();
    std::string before = tmux.styledScreen();
    bool up = false;
    for (int press = 0; press < 3 && !up; ++press) {
        tmux.keys("M-Space");
        up = nuvtest::waitUntil([&] { return tmux.row(15).find("NUVr") != std::string::npos; }, 5s);
    }
    ASSERT_TRUE(up) << tmux.screen();
    tmux.settle();
    popDownTo(tmux, before);
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("\n$")) << tmux.screen();
}

// A shell that cannot be started is said, and the terminal is given back.
TEST_F(ResidentSessionRealBinary, AShellThatCannotStartIsSaid) {
    TmuxSession tmux(command("SHELL=/nonexistent/shell"), 80, 25);
    ASSERT_TRUE(tmux.waitForText("EXIT=")) << tmux.screen();
    EXPECT_NE(
        tmux.screen().find("nuvr: cannot start /nonexistent/shell: No such file or directory"),
        std::string::npos)
        << tmux.screen();
    EXPECT_NE(tmux.screen().find("EXIT=1"), std::string::npos) << tmux.screen();
    EXPECT_FALSE(tmux.alternateScreen());
}

// A modem device that cannot be used is said under the banner, where the
// user sees it, and again when the session ends, as nuvn says it around
// its window.
TEST_F(ResidentSessionRealBinary, AModemThatCannotBeUsedIsSaid) {
    writeDialingHome();
    TmuxSession tmux(command("", "/dev/nonexistent-modem"), 80, 25);
    bootSession(tmux);
    const std::string said = "nuvr: COM1 is /dev/nonexistent-modem: No such file or directory";
    EXPECT_NE(tmux.screen().find(said), std::string::npos) << tmux.screen();
    run(tmux, "exit");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_NE(tmux.screen().find(said), std::string::npos) << tmux.screen();
}

// Without a socket for later runs the session says so on its own screen,
// in step with what the shell draws next, and again when it ends.
TEST_F(ResidentSessionRealBinary, ASessionWithoutASocketSaysSoUnderTheBanner) {
    TmuxSession tmux(command("XDG_RUNTIME_DIR= TMPDIR=/nonexistent/nuv"), 80, 25);
    bootSession(tmux);
    const std::string said = "nuvr: a later nuvr cannot reach this session (no socket)";
    int row = 0;
    for (int r = 1; r <= 25 && row == 0; ++r) {
        if (tmux.row(r) == said) row = r;
    }
    ASSERT_NE(row, 0) << tmux.screen();
    EXPECT_EQ(tmux.row(row + 1), "$") << tmux.screen();
    popUp(tmux);
    tmux.keys("Escape");
    tmux.settle();
    EXPECT_EQ(tmux.row(row), said) << tmux.screen();
    run(tmux, "exit");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_NE(tmux.screen().find(said + "\nEXIT=0"), std::string::npos) << tmux.screen();
}

TEST_F(ResidentSessionRealBinary, ALineFilledToTheLastColumnStillWrapsAfterTheWindow) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    // The cursor waits in the last column for the next character to wrap
    // while the window comes and goes.
    run(tmux, "clear; printf '%080d' 0; while [ ! -e go ]; do sleep 0.1; done; echo X");
    ASSERT_TRUE(tmux.waitForText(std::string(80, '0'))) << tmux.screen();
    tmux.settle();
    std::string before = tmux.styledScreen();
    popUp(tmux);
    popDownTo(tmux, before);
    home_.write("go", "");
    ASSERT_TRUE(tmux.waitForText("\nX\n")) << tmux.screen();
    EXPECT_EQ(tmux.row(1), std::string(80, '0')) << tmux.screen();
    EXPECT_EQ(tmux.row(2), "X") << tmux.screen();
}

// Left and right margins asked for on a terminal that ignores them (tmux
// does): the terminal scrolls whole lines, and the rows under the window
// come back as it showed them, not as a terminal with margins would.
TEST_F(ResidentSessionRealBinary, MarginsTheTerminalIgnoresComeBackIgnored) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    run(tmux,
        "clear; seq -f 'row%02g-----------------------------------------------------------' 1 "
        "24; printf '\\033[5;22r\\033[?69h\\033[10;60s\\033[22;10H'; seq -f 'scroll%02g' 1 9; "
        "while [ ! -e go ]; do sleep 0.1; done; printf '\\033[r\\033[?69l'");
    ASSERT_TRUE(tmux.waitForText("scroll09")) << tmux.screen();
    tmux.settle();
    std::string before = tmux.styledScreen();
    popUp(tmux);
    popDownTo(tmux, before);
    home_.write("go", "");
}

TEST_F(ResidentSessionRealBinary, LaterRunsReachTheResidentCopy) {
    TmuxSession tmux(command(), 90, 30);
    bootSession(tmux);
    run(tmux, "nuvr; echo rc=$?");
    ASSERT_TRUE(tmux.waitForText("NUVr Already Loaded\nrc=0")) << tmux.screen();
    run(tmux, "nuvr /? | head -1; nuvr > out.txt; od -c out.txt | head -2");
    ASSERT_TRUE(tmux.waitForText("\\r  \\n")) << tmux.screen();
    EXPECT_EQ(home_.read("out.txt"), "NUVr Already Loaded\r\n");

    run(tmux, "nuvr /U; echo rc=$?");
    ASSERT_TRUE(tmux.waitForText("NUVr Unloaded\nrc=0")) << tmux.screen();
    // With no hooks, Alt+Space is the shell's.
    run(tmux, "od -c");
    tmux.keys("M-Space");
    tmux.keys("C-d");
    tmux.keys("C-d");
    ASSERT_TRUE(tmux.waitForText("033")) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("Esc:Exit"), std::string::npos) << tmux.screen();
    run(tmux, "nuvr /U");
    ASSERT_TRUE(tmux.waitForText("NUVr is Not Resident")) << tmux.screen();

    // Installed again, it pops up again.
    run(tmux, "clear; nuvr > /dev/null; echo installed=$?");
    ASSERT_TRUE(tmux.waitForText("installed=0")) << tmux.screen();
    popUp(tmux);
    tmux.keys("Escape");
    tmux.settle();
    run(tmux, "nuvr");
    ASSERT_TRUE(tmux.waitForText("NUVr Already Loaded")) << tmux.screen();
}

// A later run hands over its command tail and nothing else: the session's
// own copy answers, whatever directory, home and environment the run has.
TEST_F(ResidentSessionRealBinary, ALaterRunActsOnTheSessionsCopyWhateverItsEnvironment) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    const std::string elsewhere = "cd / && NUV_HOME=/nonexistent HOME=/nonexistent " + nuvr();
    run(tmux, elsewhere + "; echo rc=$?");
    ASSERT_TRUE(tmux.waitForText("NUVr Already Loaded\nrc=0")) << tmux.screen();
    run(tmux, elsewhere + " /U; echo rc=$?");
    ASSERT_TRUE(tmux.waitForText("NUVr Unloaded\nrc=0")) << tmux.screen();
}

// The shell is $SHELL, else /bin/sh, on a pty of the terminal's size.
TEST_F(ResidentSessionRealBinary, TheShellIsShellElseBinShOnAPtyOfTheTerminalsSize) {
    struct Case {
        const char* shellVariable;
        const char* runs;
    };
    for (Case c : {Case{"SHELL=/bin/dash", "/bin/dash"}, Case{"SHELL=", "/bin/sh"}}) {
        SCOPED_TRACE(c.shellVariable);
        if (!fs::exists(c.runs)) continue;
        TmuxSession tmux(command(c.shellVariable), 91, 27);
        bootSession(tmux);
        run(tmux, "echo shell=$0 size=$(stty size)");
        EXPECT_TRUE(tmux.waitForText(std::string("shell=") + c.runs + " size=27 91"))
            << tmux.screen();
    }
}

TEST_F(ResidentSessionRealBinary, KeysTypedWhileNuvrStartsReachTheShell) {
    // Typed while the terminal is still the outer shell's, before nuvr runs.
    TmuxSession tmux("sleep 1; " + command(), 80, 25);
    run(tmux, "echo typed-ahead-$((6*7))");
    ASSERT_TRUE(tmux.waitForText("typed-ahead-42")) << tmux.screen();
}

TEST_F(ResidentSessionRealBinary, ExitingTheShellGivesTheTerminalBackExactly) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    run(tmux,
        "printf '\\033[?1000h\\033[?2004h\\033[?1h\\033=\\033[5 q\\033[?25l\\033[4h\\033[?7l"
        "\\033[3;10r\\033[?6h\\033[1;41m'; exit");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_FALSE(tmux.alternateScreen());
    EXPECT_NE(tmux.screen().find("BEFORE-MARK"), std::string::npos) << tmux.screen();
    EXPECT_EQ(tmux.format("#{mouse_any_flag}#{keypad_flag}#{keypad_cursor_flag}"), "000\n");
    EXPECT_EQ(tmux.format("cursor #{cursor_flag} insert #{insert_flag} wrap #{wrap_flag} origin "
                          "#{origin_flag} region #{scroll_region_upper}-#{scroll_region_lower}"),
              "cursor 1 insert 0 wrap 1 origin 0 region 0-24\n");
    // What comes after the session is written in plain colours.
    EXPECT_EQ(cellAt(cellsOf(tmux.styledScreen()), 2, 1), cellAt(cellsOf("E"), 1, 1))
        << tmux.styledScreen();
    EXPECT_EQ(tmux.screen().find("NUVr"), std::string::npos) << tmux.screen();
}

TEST_F(ResidentSessionRealBinary, FloodRandomBytesAndAKilledShell) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    // A flood: the window opens over it, the flood waits, and goes on after.
    run(tmux, "seq 1 400000; echo flood-done");
    ASSERT_TRUE(tmux.waitForText("00")) << tmux.screen();
    popUp(tmux);
    std::string shown = tmux.screen();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(tmux.screen(), shown) << "the hosted program went on under the window";
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("400000\nflood-done", 60s)) << tmux.screen();

    // 10 MB of random bytes: whatever the terminal makes of them, the
    // session lives on and answers.
    run(tmux,
        "head -c 10000000 /dev/urandom; printf '\\030\\033\\\\\\033c'; stty sane; echo "
        "random-done");
    ASSERT_TRUE(tmux.waitForText("random-done", 120s)) << tmux.screen();
    // The terminal's answers to queries in the noise arrived as typing: drop them.
    tmux.settle();
    tmux.keys("C-c");
    run(tmux, "clear; nuvr");
    ASSERT_TRUE(tmux.waitForText("NUVr Already Loaded")) << tmux.screen();

    // The shell killed: the session ends and the terminal comes back.
    run(tmux, "kill -9 $$");
    ASSERT_TRUE(tmux.waitForText("EXIT=0", 10s)) << tmux.screen();
    EXPECT_FALSE(tmux.alternateScreen());
}

// A string longer than the pieces the output is written in (a title here;
// a clipboard copy or an image in real life) does not stop the output.
TEST_F(ResidentSessionRealBinary, AStringLongerThanAPieceLetsTheOutputGoOn) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    run(tmux,
        "printf '\\033]0;'; head -c 100000 /dev/zero | tr '\\0' a; printf '\\007'; "
        "echo after-o''sc");
    ASSERT_TRUE(tmux.waitForText("after-osc\n$", 20s)) << tmux.screen();
    popUp(tmux);
    tmux.keys("Escape");
    nuvtest::waitUntil([&] { return tmux.screen().find("Esc:Exit") == std::string::npos; }, 5s);
    run(tmux, "echo still-t''here");
    EXPECT_TRUE(tmux.waitForText("still-there\n$")) << tmux.screen();
}

// A paste larger than the pty takes while the program does not read: it
// waits, and goes on when the program reads (in silence, so nothing else
// wakes the idle session).
TEST_F(ResidentSessionRealBinary, APasteWaitingForAProgramThatReadsLaterArrivesWhole) {
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += std::string(79, static_cast<char>('a' + i % 26)) + "\n";
    home_.write("paste.txt", lines);
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    run(tmux, "printf '\\033[?2004h'; stty -echo; sleep 2; cat > out.txt; stty echo");
    tmux.settle();
    tmux.paste(home_.path() + "/paste.txt");
    // The closing bracket begins a line of its own: it ends, then the input.
    tmux.keys("Enter");
    tmux.keys("C-d");
    run(tmux, "echo size=$(wc -c < out.txt)");
    // The paste's brackets reach cat with it.
    EXPECT_TRUE(tmux.waitForText("size=" + std::to_string(lines.size() + 13), 30s))
        << tmux.screen();
}

TEST_F(ResidentSessionRealBinary, DialingFromTheWindowThroughAPtyModem) {
    nuvtest::PtyModem modem;
    ASSERT_FALSE(modem.path().empty());
    writeDialingHome();
    auto arrived = [&](const std::string& s) { return modem.text().find(s) != std::string::npos; };
    TmuxSession tmux(command("", modem.path()), 80, 25);
    bootSession(tmux);
    popUp(tmux);
    ASSERT_TRUE(nuvtest::waitUntil([&] { return arrived("ATE0S0=0S11=65Q1\r"); }, 5s))
        << modem.text();
    // Keys typed while the window sets the modem up are dropped at its first read.
    for (int i = 0; i < 5 && !tmux.waitForText("Dialing  ", 1s); ++i) tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForText("Dialing  ")) << tmux.screen();
    ASSERT_TRUE(nuvtest::waitUntil([&] { return arrived("ATDT234-5678\r"); }, 5s)) << modem.text();
    // Space hangs up once the dialer waits for it; one typed before is
    // dropped, so it is pressed again until the hang-up comes.
    ASSERT_TRUE(nuvtest::waitUntil(
        [&] {
            tmux.keys("Space");
            return nuvtest::waitUntil([&] { return arrived("ATH0\r"); }, 1s);
        },
        10s))
        << modem.text();
    tmux.settle();
    tmux.keys("Escape");
    EXPECT_TRUE(nuvtest::waitUntil(
        [&] { return modem.text() == "ATZ\rATE0S0=0S11=65Q1\rATDT234-5678\rATH0\rATZ\r"; }, 5s))
        << modem.text();
}

// The modem goes away while the window dials: the window goes on, leaves
// as always with every row back, the session carries on, and standard
// error says which device and what happened once the session ends.
TEST_F(ResidentSessionRealBinary, AModemGoneWhileTheWindowDialsIsSaidAtTheEnd) {
    nuvtest::PtyModem modem;
    std::string path = modem.path();
    writeDialingHome();
    auto arrived = [&](const std::string& s) { return modem.text().find(s) != std::string::npos; };
    TmuxSession tmux(command("", path), 80, 25);
    bootSession(tmux);
    tmux.settle();
    std::string before = tmux.styledScreen();
    popUp(tmux);
    ASSERT_TRUE(nuvtest::waitUntil([&] { return arrived("ATE0S0=0S11=65Q1\r"); }, 5s));
    for (int i = 0; i < 5 && !tmux.waitForText("Dialing  ", 1s); ++i) tmux.keys("Enter");
    ASSERT_TRUE(nuvtest::waitUntil([&] { return arrived("ATDT234-5678\r"); }, 5s));
    modem.hangUp();
    // Space hangs up once the dialer waits for it; one typed before is dropped.
    for (int i = 0; i < 5 && !tmux.waitForText("View", 1s); ++i) tmux.keys("Space");
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    tmux.settle();
    popDownTo(tmux, before);
    run(tmux, "echo still-h''ere");
    ASSERT_TRUE(tmux.waitForText("still-here\n$")) << tmux.screen();
    run(tmux, "exit");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("nuvr: COM1 is " + path + ": went away while in use ("),
              std::string::npos)
        << tmux.screen();
}

TEST_F(ResidentSessionRealBinary, TerminalClosedUnderTheSession) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    // The shell's parent is the session; then the pane (the terminal) goes away.
    run(tmux, "echo $PPID > session.pid; sleep 0.2; tmux kill-pane");
    ASSERT_TRUE(nuvtest::waitUntil([&] { return !home_.read("session.pid").empty(); }, 5s));
    pid_t session = std::stoi(home_.read("session.pid"));
    EXPECT_TRUE(nuvtest::waitUntil([&] { return ::kill(session, 0) != 0; }, 10s))
        << "the session lived on without its terminal";
}

// However the session ends, its socket and the socket's directory go, and a
// call dialled from the window is hung up.
TEST_F(ResidentSessionRealBinary, EveryWayOutRemovesTheSocketAndHangsUp) {
    struct Case {
        const char* what;
        int signal;  // 0: the shell exits, or the terminal is closed
        bool dial;
        bool closeTerminal = false;
        bool ignoreHangUp = false;
    };
    for (Case c : {Case{"the shell exits", 0, false}, Case{"SIGTERM", SIGTERM, true},
                   Case{"SIGHUP", SIGHUP, true}, Case{"terminal closed", 0, true, true},
                   Case{"terminal closed under nohup", 0, true, true, true}}) {
        SCOPED_TRACE(c.what);
        nuvtest::PtyModem modem;
        ASSERT_FALSE(modem.path().empty());
        writeDialingHome();
        home_.write("where.txt", "");
        auto arrived = [&](const std::string& s) {
            return modem.text().find(s) != std::string::npos;
        };
        std::string trap = c.ignoreHangUp ? "trap '' HUP; " : "";
        auto tmux = std::make_unique<TmuxSession>(trap + command("", modem.path()), 80, 25);
        bootSession(*tmux);
        run(*tmux, "echo $PPID $NUV_SESSION > where.txt");
        ASSERT_TRUE(nuvtest::waitUntil([&] { return !home_.read("where.txt").empty(); }, 5s));
        std::string where = home_.read("where.txt");
        pid_t session = std::stoi(where);
        fs::path socket = where.substr(where.find(' ') + 1, where.find('\n') - where.find(' ') - 1);
        ASSERT_TRUE(fs::exists(socket)) << where;
        if (c.dial) {
            popUp(*tmux);
            ASSERT_TRUE(nuvtest::waitUntil([&] { return arrived("ATE0S0=0S11=65Q1\r"); }, 5s));
            for (int i = 0; i < 5 && !tmux->waitForText("Dialing  ", 1s); ++i) tmux->keys("Enter");
            ASSERT_TRUE(nuvtest::waitUntil([&] { return arrived("ATDT234-5678\r"); }, 5s))
                << modem.text();
        }
        if (c.signal) {
            ::kill(session, c.signal);
        } else if (c.closeTerminal) {
            tmux.reset();
        } else {
            run(*tmux, "exit");
        }
        EXPECT_TRUE(nuvtest::waitUntil([&] { return ::kill(session, 0) != 0; }, 10s));
        EXPECT_FALSE(fs::exists(socket.parent_path())) << socket;
        if (c.dial) {
            EXPECT_TRUE(
                nuvtest::waitUntil([&] { return arrived("ATDT234-5678\rATH0\rATZ\r"); }, 5s))
                << modem.text();
        }
    }
}

// A session ended by a signal gives the terminal back as plain as one whose
// shell exits: what the hosted program switched on (mouse reports, insert,
// no autowrap, origin mode and a scroll region, the cursor hidden) is off.
TEST_F(ResidentSessionRealBinary, ASignalToTheSessionLeavesNoModeOfTheProgramOn) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TmuxSession tmux(command(), 80, 25);
        bootSession(tmux);
        run(tmux,
            "printf '\\033[?1000h\\033[?1006h\\033[4h\\033[?7l\\033[3;10r\\033[?6h\\033[?25l"
            "\\033[?1h\\033='; echo $PPID > session.pid; sleep 30");
        ASSERT_TRUE(nuvtest::waitUntil([&] { return !home_.read("session.pid").empty(); }, 5s));
        ASSERT_TRUE(nuvtest::waitUntil([&] { return tmux.format("#{insert_flag}") == "1\n"; }, 5s));
        ::kill(std::stoi(home_.read("session.pid")), signal);
        ASSERT_TRUE(tmux.waitForText("EXIT=")) << tmux.screen();
        EXPECT_EQ(tmux.format("mouse #{mouse_any_flag} insert #{insert_flag} wrap #{wrap_flag} "
                              "origin #{origin_flag} region "
                              "#{scroll_region_upper}-#{scroll_region_lower} cursor "
                              "#{cursor_flag} keys #{keypad_cursor_flag}#{keypad_flag}"),
                  "mouse 0 insert 0 wrap 1 origin 0 region 0-24 cursor 1 keys 00\n");
        home_.write("session.pid", "");
    }
}

// A stopped session hands the terminal back plain, and a continued one takes
// it again with the hosted program's screen and modes.
TEST_F(ResidentSessionRealBinary, AStoppedSessionGivesTheTerminalBackAndTakesItAgain) {
    TmuxSession tmux(command(), 80, 25);
    bootSession(tmux);
    run(tmux,
        "clear; printf 'kept\\n\\033[?1000h\\033[4h\\033[?7l\\033[3;10r'; echo $PPID > "
        "session.pid; sleep 30");
    ASSERT_TRUE(nuvtest::waitUntil([&] { return !home_.read("session.pid").empty(); }, 5s));
    const std::string modes =
        "mouse #{mouse_any_flag} insert #{insert_flag} wrap #{wrap_flag} region "
        "#{scroll_region_upper}-#{scroll_region_lower} alternate #{alternate_on}";
    const std::string set = "mouse 1 insert 1 wrap 0 region 2-9 alternate 1\n";
    ASSERT_TRUE(nuvtest::waitUntil([&] { return tmux.format(modes) == set; }, 5s))
        << tmux.format(modes);
    tmux.settle();
    std::string before = tmux.styledScreen();
    pid_t session = std::stoi(home_.read("session.pid"));

    ::kill(session, SIGTSTP);
    EXPECT_TRUE(nuvtest::waitUntil(
        [&] { return tmux.format(modes) == "mouse 0 insert 0 wrap 1 region 0-24 alternate 0\n"; },
        5s))
        << tmux.format(modes);
    ::kill(session, SIGCONT);
    EXPECT_TRUE(nuvtest::waitUntil([&] { return tmux.format(modes) == set; }, 5s))
        << tmux.format(modes);
    EXPECT_TRUE(
        nuvtest::waitUntil([&] { return cellsOf(tmux.styledScreen()) == cellsOf(before); }, 5s))
        << differingRows(cellsOf(before), cellsOf(tmux.styledScreen()));
}

TEST_F(ResidentSessionRealBinary, ResizeWithTheWindowUpAndBack) {
    TmuxSession tmux(command(), 100, 30);
    bootSession(tmux);
    run(tmux, "seq 1 40");
    ASSERT_TRUE(tmux.waitForText("40\n$")) << tmux.screen();
    popUp(tmux);
    // Too small for the window: the message stands in its place, not a
    // window cut off at the terminal's edge.
    tmux.resize(60, 20);
    ASSERT_TRUE(tmux.waitForText("Please enlarge")) << tmux.screen();
    tmux.settle();
    EXPECT_EQ(tmux.screen().find("555-0101"), std::string::npos) << tmux.screen();
    tmux.resize(100, 30);
    // The window is back on rows 15 to 25 once the terminal has its size again.
    EXPECT_TRUE(
        nuvtest::waitUntil([&] { return tmux.row(20).find("555-0101") != std::string::npos; }, 5s))
        << tmux.screen();
    EXPECT_EQ(tmux.screen().find("Please enlarge"), std::string::npos) << tmux.screen();
    tmux.keys("Escape");
    tmux.settle();
    EXPECT_EQ(tmux.screen().find("Esc:Exit"), std::string::npos) << tmux.screen();
    run(tmux, "stty size");
    ASSERT_TRUE(tmux.waitForText("30 100")) << tmux.screen();

    // The window closed while the message stands: the whole screen comes
    // back as the shell left it, at the small size.
    popUp(tmux);
    tmux.resize(60, 20);
    ASSERT_TRUE(tmux.waitForText("Please enlarge")) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(nuvtest::waitUntil(
        [&] { return tmux.screen().find("Please enlarge") == std::string::npos; }, 5s))
        << tmux.screen();
    run(tmux, "stty size");
    ASSERT_TRUE(tmux.waitForText("20 60\n$")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("30 100"), std::string::npos) << tmux.screen();

    // The hot key on a terminal already too small brings the message up.
    tmux.keys("M-Space");
    ASSERT_TRUE(tmux.waitForText("Please enlarge")) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(nuvtest::waitUntil(
        [&] { return tmux.screen().find("Please enlarge") == std::string::npos; }, 5s))
        << tmux.screen();
}

// A terminal drops a program's scroll region when it gets fewer rows, and so
// does the session's screen: the session's repaint must not set it again, or
// the terminal would scroll only part of the screen where the session's
// screen scrolls it all, and the next repaint would show other rows.
TEST_F(ResidentSessionRealBinary, AShrinkDropsTheScrollRegionOnTheTerminalToo) {
    TmuxSession tmux(command(), 80, 30);
    bootSession(tmux);
    run(tmux, "printf '\\033[5;30r'; clear");
    tmux.settle();
    tmux.resize(80, 26);
    tmux.settle();
    run(tmux, "seq 1 40");
    ASSERT_TRUE(tmux.waitForText("40\n$")) << tmux.screen();
    tmux.settle();
    std::string top = tmux.row(1) + tmux.row(2) + tmux.row(3) + tmux.row(4);
    EXPECT_EQ(top.find("seq"), std::string::npos) << "the whole screen scrolled\n" << tmux.screen();
    tmux.resize(80, 30);
    tmux.settle();
    EXPECT_EQ(tmux.row(1) + tmux.row(2) + tmux.row(3) + tmux.row(4), top) << tmux.screen();
}

TEST_F(ResidentSessionRealBinary, StaleOrForeignSessionNamesAreIgnored) {
    // A name left over from a session that is gone: a new session boots.
    TmuxSession tmux(command("NUV_SESSION=/nonexistent/nuv/session"), 80, 25);
    bootSession(tmux);
    run(tmux, "nuvr");
    ASSERT_TRUE(tmux.waitForText("NUVr Already Loaded")) << tmux.screen();
    if (::getuid() != 0 || !fs::exists("/usr/sbin/runuser")) return;
    // Another user cannot reach this session: that user's nuvr finds no
    // copy of its own, and the resident copy here is untouched.
    nuvtest::runCommand("id nuvsession >/dev/null 2>&1 || useradd -M -r nuvsession");
    run(tmux, "/usr/sbin/runuser -u nuvsession -- env NUV_SESSION=$NUV_SESSION " + nuvr() +
                  " /U < /dev/null; echo other=$?");
    // "other=" alone is on the command line already: wait for the answer.
    ASSERT_TRUE(tmux.waitForText("other=0")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("NUVr is Not Resident"), std::string::npos) << tmux.screen();
    run(tmux, "nuvr");
    ASSERT_TRUE(tmux.waitForText("Loaded\n$")) << tmux.screen();
}

}  // namespace
