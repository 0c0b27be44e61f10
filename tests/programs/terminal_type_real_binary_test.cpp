// The real nuvn and nuvr on terminals they cannot draw on as they like: one
// without cursor addressing is refused with a clear message, one terminfo
// does not know is drawn as an xterm after a single warning.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/real_binary.h"

namespace {

namespace fs = std::filesystem;
using nuvtest::TmuxSession;

class TerminalTypeRealBinary : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(nuvtest::buildDir() + "/nuvn")) GTEST_SKIP() << "nuvn not built";
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
        home_.write("NUV.CNF", nuvtest::readHostFile(nuvtest::sourceDir() + "/sample/NUV.CNF"));
    }
    std::string command(const std::string& term, const std::string& program = "nuvn") const {
        std::string home = nuvtest::shellQuoted(home_.path());
        return "clear; env TERM=" + term + " LANG=C.UTF-8 NUV_HOME=" + home +
               " NUV_COM1= NUV_COM2= SHELL=/bin/sh PS1='$ ' " +
               nuvtest::shellQuoted(nuvtest::buildDir() + "/" + program) + "; echo EXIT=$?";
    }
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }
    // Past the banner, the window's top and bottom borders are whole lines.
    static void expectWholeBorders(TmuxSession& tmux) {
        ASSERT_TRUE(tmux.waitForText("Press Any Key ...")) << tmux.screen();
        tmux.keys("Down");
        ASSERT_TRUE(tmux.waitForText("F1:Hlp")) << tmux.screen();
        tmux.settle();
        std::string line;
        for (int i = 0; i < 78; ++i) line += "\u2500";
        EXPECT_NE(tmux.screen().find("\u250c" + line + "\u2510"), std::string::npos)
            << tmux.screen();
        EXPECT_NE(tmux.screen().find("\u2514" + line + "\u2518"), std::string::npos)
            << tmux.screen();
        tmux.keys("F10");
        ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    }
    nuvtest::ScratchHome home_;
};

TEST_F(TerminalTypeRealBinary, WithoutCursorAddressingTheProgramSaysSoAndEnds) {
    TmuxSession tmux(command("dumb"));
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("nuvn: the terminal type 'dumb' cannot move the cursor"),
              std::string::npos)
        << tmux.screen();
    EXPECT_EQ(tmux.screen().find("Press Any Key"), std::string::npos) << tmux.screen();
}

TEST_F(TerminalTypeRealBinary, AnUnknownTypeIsDrawnAsAnXtermAfterOneWarning) {
    TmuxSession tmux(command("no-such-terminal"));
    ASSERT_TRUE(tmux.waitForText("Press Any Key ...")) << tmux.screen();
    tmux.keys("Down");
    ASSERT_TRUE(tmux.waitForText("F1:Hlp")) << tmux.screen();
    tmux.keys("F10");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_EQ(count(tmux.screen(), "'no-such-terminal' is not in terminfo"), 1) << tmux.screen();
}

// Inside tmux a user may tell programs that the terminal is an xterm, whose
// entry has rep; tmux before 3.4 drops a repeat of anything but ASCII, and
// the window's borders, drawn as one character and a repeat, came out cut.
TEST_F(TerminalTypeRealBinary, BordersAreWholeInTmuxWhenTheTypeSaysXterm) {
    TmuxSession tmux(command("xterm-256color"));
    expectWholeBorders(tmux);
}

// GNU screen 4 does not know rep at all: a user who tells programs inside it
// that the terminal is an xterm saw each repeated character once.
TEST_F(TerminalTypeRealBinary, BordersAreWholeInGnuScreenWhenTheTypeSaysXterm) {
    if (std::system("command -v screen >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU screen not installed";
    home_.write("in-screen.sh", command("xterm-256color") + "\nsleep 30\n");
    // Outside tmux's own variable, so that the program sees only screen.
    TmuxSession tmux("env -u TMUX LANG=C.UTF-8 SCREENDIR=" + nuvtest::shellQuoted(home_.path()) +
                     " screen -U -c /dev/null -T xterm-256color sh " +
                     nuvtest::shellQuoted(home_.path() + "/in-screen.sh"));
    expectWholeBorders(tmux);
}

// nuvr's session draws the window with the same cursor addressing, and
// hosts the shell in a terminal of that type.
TEST_F(TerminalTypeRealBinary, TheSessionIsRefusedWithoutCursorAddressingAndWarnedOfAnUnknownType) {
    if (!fs::exists(nuvtest::buildDir() + "/nuvr")) GTEST_SKIP() << "nuvr not built";
    {
        TmuxSession tmux(command("dumb", "nuvr"));
        ASSERT_TRUE(tmux.waitForText("EXIT=1")) << tmux.screen();
        EXPECT_NE(tmux.screen().find("nuvr: the terminal type 'dumb' cannot move the cursor"),
                  std::string::npos)
            << tmux.screen();
    }
    TmuxSession tmux(command("no-such-terminal", "nuvr"));
    ASSERT_TRUE(tmux.waitForText("\n$")) << tmux.screen();
    tmux.keys("-l exit");
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_EQ(count(tmux.screen(), "'no-such-terminal' is not in terminfo"), 1) << tmux.screen();
}

}  // namespace
