// The real nuvn in tmux at 80x25: what a user sees of the banner, the
// window, a search and the help screen, and the terminal given back at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/real_binary.h"

namespace {

namespace fs = std::filesystem;
using nuvtest::TmuxSession;

class WindowRealBinary : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(nuvtest::buildDir() + "/nuvn")) GTEST_SKIP() << "nuvn not built";
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
        std::string sample =
            std::string(std::getenv("NUV_SOURCE_DIR") ? std::getenv("NUV_SOURCE_DIR")
                                                      : NUV_DEFAULT_SOURCE_DIR) +
            "/sample";
        for (const char* name : {"NUV.CNF", "NUV.DIR"}) {
            home_.write(name, nuvtest::readHostFile(sample + "/" + name));
        }
    }
    std::string command() const {
        std::string home = nuvtest::shellQuoted(home_.path());
        return "printf 'BEFORE-MARK\\n'; cd " + home + " && env LANG=C.UTF-8 NUV_HOME=" + home +
               " NUV_COM1= NUV_COM2= " + nuvtest::shellQuoted(nuvtest::buildDir() + "/nuvn") +
               "; echo EXIT=$?";
    }
    nuvtest::ScratchHome home_;
};

TEST_F(WindowRealBinary, BannerWindowSearchHelpAndTheTerminalGivenBack) {
    TmuxSession tmux(command());
    ASSERT_TRUE(tmux.waitForText("Press Any Key ...")) << tmux.screen();
    EXPECT_TRUE(tmux.alternateScreen());
    EXPECT_NE(tmux.row(15).find("NUVn"), std::string::npos) << tmux.screen();
    EXPECT_NE(tmux.row(15).find("vr.1.10"), std::string::npos) << tmux.screen();
    EXPECT_NE(tmux.row(25).find("Press Any Key ..."), std::string::npos) << tmux.screen();

    // The key at the banner only opens the window.
    tmux.keys("Down");
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    tmux.settle();
    EXPECT_NE(tmux.row(15).find("nuv.dir"), std::string::npos) << tmux.screen();
    EXPECT_NE(tmux.row(20).find("AB    Abbott & Sons Plumbing"), std::string::npos)
        << tmux.screen();
    EXPECT_NE(tmux.row(25).find("F1:Hlp"), std::string::npos) << tmux.screen();

    // A search by initials puts the match on the bar.
    tmux.keys("F3");
    ASSERT_TRUE(tmux.waitForText("Search for Initials")) << tmux.screen();
    tmux.keys("rs Enter");
    ASSERT_TRUE(tmux.waitForText("Riverside Sports Hall")) << tmux.screen();
    tmux.settle();
    EXPECT_NE(tmux.row(20).find("RS    Riverside Sports Hall"), std::string::npos) << tmux.screen();
    EXPECT_NE(tmux.row(25).find("Srch Down"), std::string::npos) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("F1:Hlp")) << tmux.screen();
    tmux.settle();
    // The clock on row 15 moves on its own: compare the window without it.
    auto withoutClock = [&] {
        std::string rows = tmux.row(15).substr(0, 40);
        for (int row = 16; row <= 25; ++row) rows += "\n" + tmux.row(row);
        return rows;
    };
    std::string window = withoutClock();

    // Help, and any key back to the very same window.
    tmux.keys("F1");
    ASSERT_TRUE(tmux.waitForText("F1 : Display Help Screen")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("F7 : Edit Current Record"), std::string::npos);
    tmux.keys("x");
    ASSERT_TRUE(
        nuvtest::waitUntil([&] { return withoutClock() == window; }, std::chrono::seconds(5)))
        << tmux.screen();

    // Esc, y: the program ends and the shell's screen is back as it was.
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Exit to DOS (y/n) ?")) << tmux.screen();
    tmux.keys("y");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_FALSE(tmux.alternateScreen());
    EXPECT_NE(tmux.screen().find("BEFORE-MARK"), std::string::npos) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("Abbott"), std::string::npos) << tmux.screen();
}

TEST_F(WindowRealBinary, SmallTerminalGetsAMessageAndNothingDrawn) {
    TmuxSession tmux(command(), 60, 20);
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_FALSE(tmux.alternateScreen());
    EXPECT_NE(tmux.screen().find("80"), std::string::npos) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("Press Any Key"), std::string::npos) << tmux.screen();
}

}  // namespace
