// The real nuvn in tmux at terminal sizes other than 80x25: the PC screen
// stays 80 by 25 at the top left with its clock in place, a 24-row terminal
// shows rows 2 to 25, and a terminal shrunk while the window is up shows a
// message until it is large enough again.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/real_binary.h"

namespace {

namespace fs = std::filesystem;
using nuvtest::TmuxSession;

class ScreenSizeRealBinary : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(nuvtest::buildDir() + "/nuvn")) GTEST_SKIP() << "nuvn not built";
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
        const char* source = std::getenv("NUV_SOURCE_DIR");
        std::string sample = std::string(source ? source : NUV_DEFAULT_SOURCE_DIR) + "/sample";
        for (const char* name : {"NUV.CNF", "NUV.DIR"}) {
            home_.write(name, nuvtest::readHostFile(sample + "/" + name));
        }
    }
    std::string command() const {
        std::string home = nuvtest::shellQuoted(home_.path());
        return "cd " + home + " && env LANG=C.UTF-8 NUV_HOME=" + home +
               " NUV_COM1= NUV_COM2= " + nuvtest::shellQuoted(nuvtest::buildDir() + "/nuvn") +
               "; echo EXIT=$?";
    }
    nuvtest::ScratchHome home_;
};

// A row of the pane as characters, so that columns count as the user sees them.
std::u32string characters(const std::string& utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < utf8.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out += c;
        i += length;
    }
    return out;
}

std::string ascii(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

const std::regex kClock("[0-9][0-9]:[0-9][0-9]:[0-9][0-9] [ap]m");

struct Size {
    int columns;
    int rows;
};

class ScreenSizesRealBinary : public ScreenSizeRealBinary,
                              public testing::WithParamInterface<Size> {};

TEST_P(ScreenSizesRealBinary, PcScreenAtTheTopLeftWithTheClockInTheTitleBar) {
    const Size size = GetParam();
    TmuxSession tmux(command(), size.columns, size.rows);
    ASSERT_TRUE(tmux.waitForText("Press Any Key ...")) << tmux.screen();
    tmux.keys("Down");
    ASSERT_TRUE(tmux.waitForText("F1:Hlp")) << tmux.screen();
    // PC row r is terminal row r, or r - 1 on a 24-row terminal.
    int shift = size.rows >= 25 ? 0 : 1;
    auto pcRow = [&](int row) { return ascii(characters(tmux.row(row - shift))); };
    // The clock is written on the next second: wait for it in its place.
    ASSERT_TRUE(
        nuvtest::waitUntil([&] { return std::regex_match(pcRow(15).substr(55, 11), kClock); },
                           std::chrono::seconds(5)))
        << tmux.screen();

    std::string title = pcRow(15);
    EXPECT_NE(title.find("nuv.dir"), std::string::npos) << title;
    EXPECT_EQ(title.substr(73, 4), "View") << title;
    EXPECT_NE(pcRow(20).find("AB    Abbott & Sons Plumbing"), std::string::npos) << tmux.screen();
    EXPECT_NE(pcRow(25).find("F1:Hlp"), std::string::npos) << tmux.screen();
    int clocks = 0;
    for (int row = 1; row <= size.rows; ++row) {
        std::string text = ascii(characters(tmux.row(row)));
        clocks += static_cast<int>(
            std::distance(std::sregex_iterator(text.begin(), text.end(), kClock), {}));
        // Right of column 80 and below row 25 the terminal stays blank.
        std::string outside = text.size() > 80 ? text.substr(80) : "";
        if (row - 1 + shift >= 25) outside = text;
        EXPECT_EQ(outside.find_first_not_of(' '), std::string::npos)
            << "row " << row << ": " << text;
    }
    EXPECT_EQ(clocks, 1) << tmux.screen();

    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Exit to DOS (y/n) ?")) << tmux.screen();
    tmux.keys("y");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScreenSizesRealBinary,
                         testing::Values(Size{81, 25}, Size{84, 25}, Size{132, 43}, Size{200, 60},
                                         Size{80, 24}),
                         [](const testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.columns) + "x" +
                                    std::to_string(info.param.rows);
                         });

TEST_F(ScreenSizeRealBinary, ShrunkTerminalShowsAMessageUntilItIsLargeEnoughAgain) {
    TmuxSession tmux(command(), 80, 25);
    ASSERT_TRUE(tmux.waitForText("Press Any Key ...")) << tmux.screen();
    tmux.keys("Down");
    ASSERT_TRUE(tmux.waitForText("F1:Hlp")) << tmux.screen();

    tmux.resize(70, 20);
    ASSERT_TRUE(tmux.waitForText("This terminal has 70 columns and 20 rows;")) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("Abbott"), std::string::npos) << tmux.screen();
    EXPECT_TRUE(tmux.alternateScreen());

    tmux.resize(100, 30);
    ASSERT_TRUE(tmux.waitForText("F1:Hlp")) << tmux.screen();
    tmux.settle();
    EXPECT_EQ(tmux.screen().find("This terminal"), std::string::npos) << tmux.screen();
    EXPECT_NE(tmux.row(20).find("AB    Abbott & Sons Plumbing"), std::string::npos)
        << tmux.screen();

    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Exit to DOS (y/n) ?")) << tmux.screen();
    tmux.keys("y");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
}

}  // namespace
