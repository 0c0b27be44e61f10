// The real nuvn dialling through a serial device: a pty the test holds, or
// the software modem iaxmodem. nuvn runs in tmux, keys go in with send-keys.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "support/nuv_files.h"
#include "support/pty_modem.h"
#include "support/real_binary.h"

namespace nuv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using nuvtest::buildDir;
using nuvtest::Entry;
using nuvtest::PtyModem;
using nuvtest::waitUntil;
using Tmux = nuvtest::TmuxSession;

class DialingRealBinary : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(buildDir() + "/nuvn")) GTEST_SKIP() << "nuvn not built";
        if (!Tmux::available()) GTEST_SKIP() << "tmux not installed";
        ASSERT_FALSE(home_.path().empty());
        settings_.ComPort = 1;
        settings_.LogCall = -1;
        settings_.HotKey = 0x0839;
    }
    void writeHome(const std::vector<std::string>& entries) {
        home_.write("NUV.CNF", nuvtest::ConfigFile(settings_));
        home_.write("NUV.DIR", nuvtest::DirectoryFile(entries));
    }
    std::string nuvnCommand(const std::string& com1) {
        std::string home = nuvtest::shellQuoted(home_.path());
        return "cd " + home + " && NUV_HOME=" + home + " NUV_COM1=" + nuvtest::shellQuoted(com1) +
               " NUV_COM2= " + nuvtest::shellQuoted(buildDir() + "/nuvn");
    }
    // Banner, window, one dial of the first entry, hang-up, leave.
    void dialAndLeave(Tmux& tmux, const std::function<bool(const std::string&)>& arrived) {
        ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
        tmux.keys("x");
        ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
        ASSERT_TRUE(waitUntil([&] { return arrived("ATE0S0=0S11=65Q1\r"); }, 5s));
        tmux.keys("Enter");
        ASSERT_TRUE(tmux.waitForText("Dialing  ")) << tmux.screen();
        ASSERT_TRUE(waitUntil([&] { return arrived("ATDT234-5678\r"); }, 5s));
        std::this_thread::sleep_for(300ms);
        tmux.keys("Space");
        ASSERT_TRUE(waitUntil([&] { return arrived("ATH0\r"); }, 5s));
        ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
        tmux.keys("Escape");
        ASSERT_TRUE(tmux.waitForText("Exit to DOS")) << tmux.screen();
        tmux.keys("y");
    }

    nuvtest::ScratchHome home_;
    Settings settings_ = nuvtest::ColourSetSettings();
};

TEST_F(DialingRealBinary, BytesReachThePtyTenMillisecondsApartAndTheCallIsLogged) {
    PtyModem modem;
    ASSERT_FALSE(modem.path().empty());
    writeHome({Entry("JS", "Smith, John", "", "234-5678"),
               Entry("JS", "Jones, Mary", "", "1-555-987-6543")});
    Tmux tmux(nuvnCommand(modem.path()));
    auto arrived = [&](const std::string& s) { return modem.text().find(s) != std::string::npos; };
    dialAndLeave(tmux, arrived);
    std::string expected = "ATZ\rATE0S0=0S11=65Q1\rATDT234-5678\rATH0\rATZ\r";
    ASSERT_TRUE(waitUntil([&] { return modem.text() == expected; }, 5s)) << modem.text();

    // Within a command the bytes come 10 ms apart. The reader may take two
    // at once on a busy machine, so look at the typical gap and the whole run.
    auto bytes = modem.bytes();
    size_t dialStart = modem.text().find("ATDT");
    std::vector<double> gaps;
    for (size_t i = dialStart + 1; i < dialStart + 13; ++i) {
        gaps.push_back(
            std::chrono::duration<double, std::milli>(bytes[i].second - bytes[i - 1].second)
                .count());
    }
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    EXPECT_GE(median, 8.0);
    EXPECT_LE(median, 20.0);
    double total = std::chrono::duration<double, std::milli>(bytes[dialStart + 12].second -
                                                             bytes[dialStart].second)
                       .count();
    EXPECT_GE(total, 12 * 9.0);
    EXPECT_LE(total, 12 * 40.0);

    std::string log = home_.read("NUV.LOG");
    EXPECT_NE(log.find("   Smith, John              "), std::string::npos) << log;
    EXPECT_NE(log.find("      234-5678   "), std::string::npos) << log;
    EXPECT_EQ(log.find("Jones"), std::string::npos);
}

// iaxmodem needs no telephony server to answer Hayes commands on its pty; it
// logs "Dialing '<digits>'" for a dial and "Hanging Up" for ATH0 and ATZ.
class Iaxmodem {
  public:
    Iaxmodem(const std::string& dir, int port) : device_(dir + "/ttyIAX"), log_(dir + "/iax.log") {
        std::ofstream conf(dir + "/modem.conf");
        conf << "device " << device_ << "\nowner root:root\nmode 660\nport " << port
             << "\nrefresh 0\nserver 127.0.0.1\npeername nuvtest\nsecret nuvtest\n"
                "cidname NUV test\ncidnumber 5551212\ncodec slinear\n";
        conf.close();
        // It reads its configuration below /etc/iaxmodem.
        std::string name = "../.." + dir + "/modem.conf";
        pid_ = fork();
        if (pid_ == 0) {
            int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            execlp("stdbuf", "stdbuf", "-oL", "iaxmodem", name.c_str(), nullptr);
            _exit(127);
        }
    }
    ~Iaxmodem() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& device() const { return device_; }
    std::string log() const { return nuvtest::readHostFile(log_); }
    bool ready() {
        return waitUntil([&] { return fs::exists(device_); }, 5s);
    }

  private:
    std::string device_;
    std::string log_;
    pid_t pid_ = -1;
};

TEST_F(DialingRealBinary, IaxmodemSeesTheDialAndTheHangUpInOrder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "iaxmodem runs only as root here (it makes its pty as root)";
    if (std::system("command -v iaxmodem >/dev/null && command -v stdbuf >/dev/null") != 0)
        GTEST_SKIP() << "iaxmodem not installed";
    if (!fs::is_directory("/etc/iaxmodem")) GTEST_SKIP() << "iaxmodem has no /etc/iaxmodem";
    writeHome({Entry("JS", "Smith, John", "", "234-5678")});
    Iaxmodem modem(home_.path(), 40000 + getpid() % 20000);
    ASSERT_TRUE(modem.ready()) << modem.log();
    size_t before = modem.log().size();
    Tmux tmux(nuvnCommand(modem.device()));
    auto logged = [&](const std::string& s) {
        return modem.log().find(s, before) != std::string::npos;
    };
    ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    // InitModem's ATZ is a hang-up to the modem too.
    ASSERT_TRUE(waitUntil([&] { return logged("Hanging Up"); }, 5s)) << modem.log();
    std::this_thread::sleep_for(500ms);
    size_t dialFrom = modem.log().size();
    tmux.keys("Enter");
    ASSERT_TRUE(
        waitUntil([&] { return modem.log().find("Dialing", dialFrom) != std::string::npos; }, 5s))
        << modem.log();
    std::this_thread::sleep_for(500ms);
    tmux.keys("Space");
    ASSERT_TRUE(waitUntil(
        [&] {
            std::string log = modem.log();
            size_t dial = log.find("Dialing '2345678'", dialFrom);
            return dial != std::string::npos && log.find("Hanging Up", dial) != std::string::npos;
        },
        5s))
        << modem.log();
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Exit to DOS")) << tmux.screen();
    tmux.keys("y");
}

}  // namespace
}  // namespace nuv
