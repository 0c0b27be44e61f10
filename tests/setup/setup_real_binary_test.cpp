// The real nuvc in tmux at 80x25: every field walked and some changed, a
// hot key captured, Esc, the file's bytes and the terminal given back; then
// nuvn on the same home showing what nuvc wrote.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "config/config_file.h"
#include "config/config_record.h"
#include "support/nuv_files.h"
#include "support/pty_modem.h"
#include "support/real_binary.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nuvtest::TmuxSession;

std::string programCommand(const std::string& home, const std::string& program,
                           const std::string& com2 = "") {
    std::string quotedHome = nuvtest::shellQuoted(home);
    return "cd " + quotedHome + " && env LANG=C.UTF-8 NUV_HOME=" + quotedHome +
           " NUV_COM1= NUV_COM2=" + nuvtest::shellQuoted(com2) + " " +
           nuvtest::shellQuoted(nuvtest::buildDir() + "/" + program);
}

// Sends one key and waits until the screen shows its effect (colours
// included): the form reads keys with GetKey, which drops type-ahead.
void press(TmuxSession& tmux, const std::string& key) {
    std::string before = tmux.styledScreen();
    tmux.keys(key);
    nuvtest::waitUntil([&] { return tmux.styledScreen() != before; }, 3s);
}

class SetupRealBinary : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(nuvtest::buildDir() + "/nuvc")) GTEST_SKIP() << "nuvc not built";
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
    }

    // Walks all sixteen fields from field 1, changing some, and captures
    // Ctrl as the mask and Home as the key; leaves the form in field 1.
    static void fillInTheForm(TmuxSession& tmux) {
        press(tmux, "M-c");  // General: 79, white on red
        press(tmux, "7");
        press(tmux, "9");  // the last cell ends the edit; the field starts again
        press(tmux, "Down");
        for (int field = 2; field <= 6; ++field) press(tmux, "Down");
        press(tmux, "Space");  // Sys.Time: N
        press(tmux, "Down");
        press(tmux, "Space");  // Log Call: Y
        press(tmux, "Down");
        press(tmux, "Down");  // Log Type stays Both
        press(tmux, "M-c");   // Tone Freq.: 440
        for (const char* digit : {"4", "4", "0"}) press(tmux, digit);
        press(tmux, "Down");
        press(tmux, "9");  // Access Code: 9,
        press(tmux, ",");
        press(tmux, "Down");
        press(tmux, "Down");   // L.Dist Code stays blank
        press(tmux, "Space");  // Com Port: Com1, Com2
        press(tmux, "Space");
        press(tmux, "Down");
        press(tmux, "Space");  // Baud Rate: 2400
        press(tmux, "Down");
        press(tmux, "Space");  // Dial Type: Pulse
        press(tmux, "Down");
        press(tmux, "x");  // Initialize: x4, refused, becomes AT X4
        press(tmux, "4");
        tmux.keys("Enter");
        ASSERT_TRUE(tmux.waitForText("AT X4")) << tmux.screen();
        press(tmux, "Enter");  // accepted: field 1
        press(tmux, "F2");
        press(tmux, "C-Home");  // Ctrl+Home: Ctrl's make code, then Home's
        ASSERT_TRUE(tmux.waitForText("Mask 04  Scan 47")) << tmux.screen();
    }

    static nuv::Settings expectedSettings() {
        nuv::Settings s = nuv::MakeUpDefaults(7);  // a colour terminal: a VGA colour display
        s.ColorGeneral = 79;
        s.SysTime = 0;
        s.LogCall = -1;
        s.ToneFreq = 440;
        s.AccessCode = "9,";
        s.ComPort = 2;
        s.BaudRate = "2400";
        s.DialCommand = "ATDP";
        s.ModemInit = "AT X4";
        s.HotKey = 0x0447;
        return s;
    }

    nuvtest::ScratchHome home_;
};

TEST_F(SetupRealBinary, WalkEveryFieldCaptureAHotKeyAndLeave) {
    TmuxSession tmux("printf 'BEFORE-MARK\\n'; " + programCommand(home_.path(), "nuvc") +
                     "; echo EXIT=$?");
    ASSERT_TRUE(tmux.waitForText("Esc:Exit")) << tmux.screen();
    EXPECT_TRUE(tmux.alternateScreen());
    EXPECT_EQ(tmux.row(17).find("│  General    :  23   │"), 0u) << tmux.screen();
    EXPECT_NE(tmux.row(23).find("HotKey : Mask 08  Scan 39"), std::string::npos) << tmux.screen();

    fillInTheForm(tmux);
    EXPECT_NE(tmux.row(20).find("Tone Freq.   :  440  Hz"), std::string::npos) << tmux.screen();
    EXPECT_NE(tmux.row(17).find("Com Port   :  Com2"), std::string::npos) << tmux.screen();
    EXPECT_NE(tmux.row(19).find("Dial Type  :  Pulse"), std::string::npos) << tmux.screen();
    EXPECT_FALSE(home_.read("NUV.CNF").size());  // nothing written before Esc

    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    nuv::ConfigRecord image = nuv::EncodeRecord(expectedSettings());
    EXPECT_EQ(home_.read("NUV.CNF"), std::string(image.begin(), image.end()));
    EXPECT_FALSE(tmux.alternateScreen());
    EXPECT_NE(tmux.screen().find("BEFORE-MARK"), std::string::npos) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("NUVc"), std::string::npos) << tmux.screen();
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "1\n");
}

TEST_F(SetupRealBinary, SmallTerminalGetsAMessageAndNothingIsWritten) {
    TmuxSession tmux(programCommand(home_.path(), "nuvc") + "; echo EXIT=$?", 70, 20);
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_FALSE(tmux.alternateScreen());
    EXPECT_NE(tmux.screen().find("80"), std::string::npos) << tmux.screen();
    EXPECT_FALSE(fs::exists(home_.path() + "/NUV.CNF"));
}

// The line speed a serial device is set to.
speed_t speedOf(const std::string& device) {
    termios t{};
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return B0;
    tcgetattr(fd, &t);
    close(fd);
    return cfgetospeed(&t);
}

TEST_F(SetupRealBinary, TheDialerUsesWhatTheFormWrote) {
    {
        TmuxSession tmux(programCommand(home_.path(), "nuvc") + "; echo EXIT=$?");
        ASSERT_TRUE(tmux.waitForText("Esc:Exit")) << tmux.screen();
        fillInTheForm(tmux);
        tmux.keys("Escape");
        ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    }
    home_.write("NUV.DIR",
                nuvtest::DirectoryFile({nuvtest::Entry("JS", "Smith, John", "", "234-5678")}));
    nuvtest::PtyModem modem;
    ASSERT_FALSE(modem.path().empty());
    TmuxSession tmux(programCommand(home_.path(), "nuvn", modem.path()) + "; echo EXIT=$?");
    ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
    tmux.keys("Down");
    ASSERT_TRUE(tmux.waitForText("Smith, John")) << tmux.screen();
    tmux.settle();
    // The window body in General, white on red; the clock is off; the log
    // flag is on.
    EXPECT_NE(tmux.styledScreen().find("\x1b[41m"), std::string::npos) << tmux.styledScreen();
    std::string title = tmux.row(15);
    EXPECT_FALSE(std::regex_search(title, std::regex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]"))) << title;
    EXPECT_NE(title.find('l'), std::string::npos) << title;

    // The modem set-up ends with the form's text; then dial: the access
    // code in front of the number, pulse dialling, 2400 bit/s, the call in
    // the log.
    ASSERT_TRUE(
        nuvtest::waitUntil([&] { return modem.text().find("AT X4\r") != std::string::npos; }, 5s))
        << modem.text();
    ASSERT_TRUE(nuvtest::waitUntil(
        [&] {
            tmux.keys("Enter");
            return tmux.waitForText("Dialing", 1s);
        },
        10s))
        << tmux.screen();
    EXPECT_NE(tmux.row(20).find("9,234-5678"), std::string::npos) << tmux.screen();
    ASSERT_TRUE(nuvtest::waitUntil(
        [&] { return modem.text().find("ATDP9,234-5678\r") != std::string::npos; }, 5s))
        << modem.text();
    EXPECT_EQ(speedOf(modem.path()), B2400);
    // Space hangs up. The dialer waits for it only once the number is out,
    // and throws away a key typed before it waits: Space is sent again until
    // "ATH0" comes.
    ASSERT_TRUE(nuvtest::waitUntil(
        [&] {
            tmux.keys("Space");
            return nuvtest::waitUntil(
                [&] { return modem.text().find("ATH0\r") != std::string::npos; }, 1s);
        },
        10s))
        << modem.text();
    ASSERT_TRUE(nuvtest::waitUntil(
        [&] {
            tmux.keys("Escape");
            return tmux.waitForText("(y/n)", 1s);
        },
        10s))
        << tmux.screen();
    tmux.keys("y");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    EXPECT_NE(home_.read("NUV.LOG").find("Smith, John"), std::string::npos)
        << home_.read("NUV.LOG");
}

}  // namespace
