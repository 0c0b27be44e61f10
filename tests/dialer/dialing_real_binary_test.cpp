// The real nuvn dialling through a serial device: a pty the test holds, or
// the software modem iaxmodem. nuvn runs in tmux, keys go in with send-keys.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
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

// The modem's log shows the dial of John Smith's number after `from`, and a
// hang-up after it.
bool DialedThenHungUp(const std::string& log, size_t from) {
    // The modem logs the number without its dash. The hang-up is searched from the dial onwards,
    // so the one caused by the opening ATZ does not count.
    size_t dial = log.find("Dialing '2345678'", from);
    return dial != std::string::npos && log.find("Hanging Up", dial) != std::string::npos;
}
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using nuvtest::buildDir;
using nuvtest::Entry;
using nuvtest::PtyModem;
using nuvtest::waitUntil;
using Tmux = nuvtest::TmuxSession;

// Runs the built nuvn in a tmux session on a scratch home. The settings put the modem on COM1 and
// turn call logging on; each test writes its own home and picks the device through the
// environment.
class DialingRealBinary : public testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a machine without the binary
        // or tmux reports no failure.
        if (!fs::exists(buildDir() + "/nuvn")) GTEST_SKIP() << "nuvn not built";
        if (!Tmux::available()) GTEST_SKIP() << "tmux not installed";
        ASSERT_FALSE(home_.path().empty());
        settings_.ComPort = 1;
        settings_.LogCall = -1;
        settings_.HotKey = 0x0839;
    }
    // Has to run before nuvn is started on the home; the tests with several cases call it again
    // for each one.
    void writeHome(const std::vector<std::string>& entries) {
        home_.write("NUV.CNF", nuvtest::ConfigFile(settings_));
        home_.write("NUV.DIR", nuvtest::DirectoryFile(entries));
    }
    // nuvn (or another program) on the given devices, its PID in nuvn.pid
    // and its standard error in stderr.txt of the home.
    // With ignoreHangUp the program starts with SIGHUP ignored, as under nohup.
    std::string nuvnCommand(const std::string& com1, const std::string& com2 = "",
                            const std::string& program = "nuvn", bool ignoreHangUp = false) {
        std::string home = nuvtest::shellQuoted(home_.path());
        // An ignored signal stays ignored across exec, so setting the trap in the shell is enough
        // to start the program that way.
        std::string trap = ignoreHangUp ? "trap \"\" HUP; " : "";
        // The inner shell writes its own PID and then becomes the program through exec, so
        // nuvn.pid names the program itself. The path is passed as $0, which keeps it out of the
        // single-quoted script. The redirection empties stderr.txt at each start.
        return "cd " + home + " && NUV_HOME=" + home + " NUV_COM1=" + nuvtest::shellQuoted(com1) +
               " NUV_COM2=" + nuvtest::shellQuoted(com2) + " sh -c '" + trap +
               "echo $$ >nuvn.pid; exec \"$0\"' " +
               nuvtest::shellQuoted(buildDir() + "/" + program) + " 2>stderr.txt";
    }
    pid_t nuvnPid() const {
        // atoi gives 0 for empty text, so the wait goes on until the shell has written its number;
        // after five seconds without one the result is 0.
        pid_t pid = 0;
        waitUntil(
            [&] {
                pid = static_cast<pid_t>(std::atoi(home_.read("nuvn.pid").c_str()));
                return pid > 0;
            },
            5s);
        return pid;
    }
    bool nuvnGone(pid_t pid) const {
        // Signal 0 delivers nothing and only asks whether the process exists. One that has ended
        // but has not been reaped still counts as existing.
        return waitUntil([&] { return kill(pid, 0) != 0; }, 5s);
    }
    std::string standardError() const { return home_.read("stderr.txt"); }
    // Banner, window, one dial of the first entry, hang-up, leave.
    void dialAndLeave(Tmux& tmux, const std::function<bool(const std::string&)>& arrived) {
        ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
        tmux.keys("x");
        dialAndLeaveFromWindow(tmux, arrived);
    }
    // Each key waits for the screen or the modem to show that the step before is done. The
    // callback arrived says whether given bytes have reached the modem; a test in which nothing
    // should be sent can pass one that answers true.
    void dialAndLeaveFromWindow(Tmux& tmux,
                                const std::function<bool(const std::string&)>& arrived) {
        ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
        ASSERT_TRUE(waitUntil([&] { return arrived("ATE0S0=0S11=65Q1\r"); }, 5s));
        tmux.keys("Enter");
        ASSERT_TRUE(tmux.waitForText("Dialing  ")) << tmux.screen();
        ASSERT_TRUE(waitUntil([&] { return arrived("ATDT234-5678\r"); }, 5s));
        // Time for the dialer to get from sending the number to waiting for the key that hangs up.
        std::this_thread::sleep_for(300ms);
        tmux.keys("Space");
        ASSERT_TRUE(waitUntil([&] { return arrived("ATH0\r"); }, 5s));
        ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
        tmux.keys("Escape");
        ASSERT_TRUE(tmux.waitForText("Exit to DOS")) << tmux.screen();
        // Answers the exit question; the closing ATZ is sent after this, so callers wait for it or
        // for the process to end.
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
    // The first two commands set the modem up, ATH0 comes from Space and the last ATZ from
    // leaving. The whole text is compared, so one stray or repeated byte fails the test.
    std::string expected = "ATZ\rATE0S0=0S11=65Q1\rATDT234-5678\rATH0\rATZ\r";
    ASSERT_TRUE(waitUntil([&] { return modem.text() == expected; }, 5s)) << modem.text();

    // Within a command the bytes come 10 ms apart. The reader may take two
    // at once on a busy machine, so look at the typical gap and the whole run.
    auto bytes = modem.bytes();
    size_t dialStart = modem.text().find("ATDT");
    std::vector<double> gaps;
    // The dial command is 13 bytes with its carriage return, which makes 12 gaps.
    for (size_t i = dialStart + 1; i < dialStart + 13; ++i) {
        gaps.push_back(
            std::chrono::duration<double, std::milli>(bytes[i].second - bytes[i - 1].second)
                .count());
    }
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    // With 12 gaps this is the seventh smallest. A few bytes read together, or one long pause,
    // hardly move it.
    double median = sorted[sorted.size() / 2];
    EXPECT_GE(median, 8.0);
    EXPECT_LE(median, 20.0);
    double total = std::chrono::duration<double, std::milli>(bytes[dialStart + 12].second -
                                                             bytes[dialStart].second)
                       .count();
    // The 12 gaps should take about 120 ms in all; the bounds are 108 and 480 ms, wide above
    // because a loaded machine can only add delay.
    EXPECT_GE(total, 12 * 9.0);
    EXPECT_LE(total, 12 * 40.0);

    std::string log = home_.read("NUV.LOG");
    EXPECT_NE(log.find("   Smith, John              "), std::string::npos) << log;
    EXPECT_NE(log.find("      234-5678   "), std::string::npos) << log;
    // The second entry is in the directory but was not called, so it must not be logged.
    EXPECT_EQ(log.find("Jones"), std::string::npos);
}

// iaxmodem needs no telephony server to answer Hayes commands on its pty; it
// logs "Dialing '<digits>'" for a dial and "Hanging Up" for ATH0 and ATZ.
class Iaxmodem {
  public:
    // Writes a configuration into the scratch folder and starts the modem as a child process whose
    // output goes to log_. The constructor does not wait for the device; callers check ready()
    // first.
    Iaxmodem(const std::string& dir, int port) : device_(dir + "/ttyIAX"), log_(dir + "/iax.log") {
        std::ofstream conf(dir + "/modem.conf");
        conf << "device " << device_ << "\nowner root:root\nmode 660\nport " << port
             << "\nrefresh 0\nserver 127.0.0.1\npeername nuvtest\nsecret nuvtest\n"
                "cidname NUV test\ncidnumber 5551212\ncodec slinear\n";
        // Flushes the configuration to disk before the child can read it.
        conf.close();
        // It reads its configuration below /etc/iaxmodem.
        std::string name = "../.." + dir + "/modem.conf";
        pid_ = fork();
        if (pid_ == 0) {
            int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            // Output to a file is normally block buffered; with line buffering the tests see each
            // log line as it is written. stdbuf becomes iaxmodem through exec, so pid_ stays the
            // modem's own PID.
            execlp("stdbuf", "stdbuf", "-oL", "iaxmodem", name.c_str(), nullptr);
            // Reached only when the exec fails. It ends the child at once, without running the
            // test program's exit handlers a second time.
            _exit(127);
        }
    }
    ~Iaxmodem() {
        // After a failed fork pid_ is -1, and kill with -1 would signal every process it may
        // reach.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& device() const { return device_; }
    std::string log() const { return nuvtest::readHostFile(log_); }
    // The device's path appears once the modem has made its pty, so its existence serves as the
    // start signal.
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
    // The port lies between 40000 and 59999 and follows the PID, so test processes running side by
    // side seldom share one: PID 12345 gives 52345.
    Iaxmodem modem(home_.path(), 40000 + getpid() % 20000);
    ASSERT_TRUE(modem.ready()) << modem.log();
    // Taken before nuvn starts, so a hang-up the modem logged while starting up is not mistaken
    // for the one from InitModem.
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
    // Lets the rest of the modem setup finish, since a key typed during it would be dropped, and
    // puts the setup's log lines before dialFrom.
    std::this_thread::sleep_for(500ms);
    size_t dialFrom = modem.log().size();
    tmux.keys("Enter");
    ASSERT_TRUE(
        waitUntil([&] { return modem.log().find("Dialing", dialFrom) != std::string::npos; }, 5s))
        << modem.log();
    std::this_thread::sleep_for(500ms);
    tmux.keys("Space");
    ASSERT_TRUE(waitUntil([&] { return DialedThenHungUp(modem.log(), dialFrom); }, 5s))
        << modem.log();
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Exit to DOS")) << tmux.screen();
    tmux.keys("y");
}

// Ended from outside while the call is up, nuvn still hangs up: the bytes
// it sends when it leaves (the hang-up, then the reset) follow the dial.
TEST_F(DialingRealBinary, ACallIsHungUpOnEveryWayOut) {
    struct Case {
        const char* what;
        int signal;  // 0: the terminal window is closed
        // Starts nuvn with SIGHUP ignored, so closing the terminal cannot end it through that
        // signal.
        bool ignoreHangUp = false;
    };
    for (Case c :
         {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}, Case{"SIGINT", SIGINT},
          Case{"SIGQUIT", SIGQUIT}, Case{"a crash (SIGSEGV)", SIGSEGV},
          Case{"an abort (SIGABRT)", SIGABRT}, Case{"SIGUSR1", SIGUSR1}, Case{"terminal closed", 0},
          Case{"terminal closed under nohup (end of file)", 0, true}}) {
        PtyModem modem;
        writeHome({Entry("JS", "Smith, John", "", "234-5678")});
        // Held by pointer so that the terminal can be closed in the middle of the call.
        auto tmux = std::make_unique<Tmux>(nuvnCommand(modem.path(), "", "nuvn", c.ignoreHangUp));
        auto arrived = [&](const std::string& s) {
            return modem.text().find(s) != std::string::npos;
        };
        ASSERT_TRUE(tmux->waitForText("Press Any Key")) << c.what << tmux->screen();
        pid_t pid = nuvnPid();
        tmux->keys("x");
        ASSERT_TRUE(tmux->waitForText("View")) << c.what << tmux->screen();
        // Keys typed while the modem is set up are dropped when the first is read.
        ASSERT_TRUE(waitUntil([&] { return arrived("ATE0S0=0S11=65Q1\r"); }, 5s)) << c.what;
        std::this_thread::sleep_for(100ms);
        tmux->keys("Enter");
        ASSERT_TRUE(waitUntil([&] { return arrived("ATDT234-5678\r"); }, 5s))
            << c.what << ": " << modem.text() << tmux->screen() << standardError();
        std::this_thread::sleep_for(200ms);
        // The signal goes to nuvn alone and leaves tmux running; case 0 destroys the session and
        // with it the terminal.
        if (c.signal) {
            kill(pid, c.signal);
        } else {
            tmux.reset();
        }
        EXPECT_TRUE(nuvnGone(pid)) << c.what;
        // The three commands are searched as one string, so nothing may come between dial, hang-up
        // and reset. The wait is needed because the reader can still be behind when the process is
        // gone.
        EXPECT_TRUE(waitUntil([&] { return arrived("ATDT234-5678\rATH0\rATZ\r"); }, 5s))
            << c.what << ": " << modem.text();
    }
}

// A port the configuration does not use is never opened: a pty on COM2
// keeps its settings and every byte sent to it stays for its other reader.
TEST_F(DialingRealBinary, ThePortNotConfiguredIsLeftUntouched) {
    PtyModem modem;
    int master = -1, slave = -1;
    char name[256];
    // The test holds both ends: it writes through the master as a modem would and later reads the
    // slave as the port's other user.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios before{};
    tcgetattr(slave, &before);
    writeHome({Entry("JS", "Smith, John", "", "234-5678")});
    // The second device becomes NUV_COM2, while the settings name COM1.
    Tmux tmux(nuvnCommand(modem.path(), name));
    ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
    // Arrives while the banner is up; the second RING comes after the window has been used, so the
    // two enclose the whole call.
    ASSERT_EQ(write(master, "RING\r", 5), 5);
    tmux.keys("x");
    dialAndLeaveFromWindow(
        tmux, [&](const std::string& s) { return modem.text().find(s) != std::string::npos; });
    ASSERT_EQ(write(master, "RING\r", 5), 5);
    pid_t pid = nuvnPid();
    EXPECT_TRUE(nuvnGone(pid));
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    // Without this the last read would block for ever on an empty device instead of ending the
    // loop.
    fcntl(slave, F_SETFL, O_NONBLOCK);
    std::string received;
    char buffer[64];
    for (ssize_t n; (n = read(slave, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
    // A new pty turns the carriage return into a newline on input. A port that had been switched
    // to raw mode would deliver it unchanged, and bytes read by nuvn would be missing.
    EXPECT_EQ(received, "RING\nRING\n");
    close(master);
    close(slave);
}

// A device that cannot be the modem: the window works as always (Dialing,
// nothing sent) and standard error says why, before the window and after.
TEST_F(DialingRealBinary, AnUnusableDeviceIsExplainedOnStandardError) {
    PtyModem busy;
    // Another program holds the device with flock(1).
    int ready[2];
    // The child writes one byte once it has the lock, and the read below blocks until then, so
    // nuvn cannot reach the device first.
    ASSERT_EQ(pipe(ready), 0);
    pid_t flocker = fork();
    if (flocker == 0) {
        int fd = ::open(busy.path().c_str(), O_RDWR | O_NOCTTY);
        // The lock lasts as long as this descriptor is open, which is why the child then sleeps
        // until it is killed.
        flock(fd, LOCK_EX);
        [[maybe_unused]] ssize_t n = write(ready[1], "x", 1);
        for (;;) pause();
    }
    // Kills and reaps the lock holder on every return from here on, a failed ASSERT included.
    struct Ended {
        pid_t pid;
        ~Ended() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } ended{flocker};
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    struct Case {
        std::string device;
        std::string line;
    };
    std::string dir = home_.path() + "/modems";
    fs::create_directory(dir);
    // Each line is compared as a prefix. Those ending in an open bracket stop there because the
    // text inside the bracket is not checked.
    for (const Case& c : {
             Case{"/dev/null",
                  "nuvn: COM1 is /dev/null: not a serial device (set NUV_COM1 to your modem's "
                  "device, such as /dev/ttyACM0)"},
             Case{dir, "nuvn: COM1 is " + dir + ": Is a directory ("},
             Case{"/dev/ttyNUV9", "nuvn: COM1 is /dev/ttyNUV9: No such file or directory ("},
             Case{busy.path(), "nuvn: COM1 is " + busy.path() + ": Device or resource busy ("},
             Case{"/dev/tty", "nuvn: COM1 is /dev/tty: this is the terminal the program runs in"},
         }) {
        writeHome({Entry("JS", "Smith, John", "", "234-5678")});
        Tmux tmux(nuvnCommand(c.device));
        ASSERT_TRUE(tmux.waitForText("Press Any Key")) << c.device << tmux.screen();
        pid_t pid = nuvnPid();
        // rfind with position 0 can match only at the start, so this means "begins with". It is
        // checked while the banner is up, when the first message must already be out.
        EXPECT_EQ(standardError().rfind(c.line, 0), 0u) << c.device << ": " << standardError();
        tmux.keys("x");
        ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
        tmux.keys("Enter");
        ASSERT_TRUE(tmux.waitForText("Dialing  ")) << tmux.screen();
        std::this_thread::sleep_for(300ms);  // the dial command's time: keys before it are dropped
        tmux.keys("Space");
        ASSERT_TRUE(tmux.waitForText("View")) << c.device << tmux.screen();
        tmux.keys("Escape");
        ASSERT_TRUE(tmux.waitForText("Exit to DOS")) << tmux.screen();
        tmux.keys("y");
        EXPECT_TRUE(nuvnGone(pid));
        std::string err = standardError();
        // The second message begins after the first newline; the count below then rules out a
        // third.
        size_t second = err.find('\n');
        ASSERT_NE(second, std::string::npos) << err;
        EXPECT_EQ(err.substr(second + 1).rfind(c.line, 0), 0u) << c.device << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    }
    // Nothing may reach a device that another program has locked, neither setup nor dial.
    EXPECT_EQ(busy.text(), "");
}

// The modem goes away in the middle of a call (unplugged; here the pty's
// far end closes): the window goes on as without a modem, and once it is
// gone standard error says, in one line, which device and what happened.
TEST_F(DialingRealBinary, AModemGoneDuringACallIsSaidAfterTheWindow) {
    PtyModem modem;
    // Kept now because the expected message names the device after the modem is gone.
    std::string path = modem.path();
    writeHome({Entry("JS", "Smith, John", "", "234-5678")});
    Tmux tmux(nuvnCommand(path));
    ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
    pid_t pid = nuvnPid();
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    ASSERT_TRUE(waitUntil(
        [&] { return modem.text().find("ATE0S0=0S11=65Q1\r") != std::string::npos; }, 5s));
    tmux.keys("Enter");
    ASSERT_TRUE(
        waitUntil([&] { return modem.text().find("ATDT234-5678\r") != std::string::npos; }, 5s));
    // The dial has fully arrived, so the device is lost during the call and not while it is being
    // set up.
    modem.hangUp();
    // Space hangs up once the dialer waits for it; one typed before is dropped.
    for (int i = 0; i < 5 && !tmux.waitForText("View", 1s); ++i) tmux.keys("Space");
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Exit to DOS")) << tmux.screen();
    tmux.keys("y");
    EXPECT_TRUE(nuvnGone(pid));
    std::string err = standardError();
    EXPECT_EQ(err.rfind("nuvn: COM1 is " + path + ": went away while in use (", 0), 0u) << err;
    // One line and not two: the device was usable at the start, so nothing was reported before the
    // window.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A UUCP lock of a live process keeps nuvn off the device; one of a dead
// process is stale, removed, and the call goes out.
TEST_F(DialingRealBinary, LockFilesOfLiveProcessesAreHonouredAndStaleOnesRemoved) {
    if (access("/run/lock", W_OK) != 0) GTEST_SKIP() << "/run/lock is not writable";
    // A child that exits at once and is reaped gives a PID that was real but no longer belongs to
    // a running process.
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    struct Case {
        const char* what;
        pid_t pid;
        bool dials;
    };
    // The test's own parent stands for the live owner, a running process that is not nuvn.
    for (Case c : {Case{"live", getppid(), false}, Case{"dead", dead, true}}) {
        PtyModem modem;
        // Drops "/dev/" and turns slashes into underscores, so /dev/pts/3 has the lock file
        // LCK..pts_3.
        std::string pts = modem.path().substr(5);
        std::replace(pts.begin(), pts.end(), '/', '_');
        std::string lockFile = "/run/lock/LCK.." + pts;
        char text[16];
        // The PID is right-aligned in ten characters with a newline after it, 11 bytes in all:
        // 1234 is preceded by six spaces.
        std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(c.pid));
        // The temporary stream closes at the end of this statement, so the lock is complete before
        // nuvn starts.
        std::ofstream(lockFile) << text;
        writeHome({Entry("JS", "Smith, John", "", "234-5678")});
        Tmux tmux(nuvnCommand(modem.path()));
        ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
        pid_t pid = nuvnPid();
        tmux.keys("x");
        dialAndLeaveFromWindow(tmux, [&](const std::string& s) {
            // In the live case no bytes are expected, so the waits for the modem pass at once and
            // only the screen sets the pace.
            return !c.dials || modem.text().find(s) != std::string::npos;
        });
        EXPECT_TRUE(nuvnGone(pid));
        if (c.dials) {
            EXPECT_EQ(modem.text(), "ATZ\rATE0S0=0S11=65Q1\rATDT234-5678\rATH0\rATZ\r");
            // Covers two things: the stale lock was removed, and nuvn left none of its own under
            // that name.
            EXPECT_FALSE(fs::exists(lockFile)) << c.what;
            EXPECT_EQ(standardError(), "");
        } else {
            EXPECT_EQ(modem.text(), "");
            // A live owner's lock must keep its exact content, not merely exist.
            EXPECT_EQ(nuvtest::readHostFile(lockFile), text);
            EXPECT_NE(standardError().find("locked by process " + std::to_string(c.pid)),
                      std::string::npos)
                << standardError();
        }
        // Removing a file that is already gone is no error, so this serves both cases.
        fs::remove(lockFile);
    }
}

// iaxmodem logs the hang-up nuvn sends when it is ended during the call.
TEST_F(DialingRealBinary, IaxmodemHangsUpWhenNuvnIsEndedDuringTheCall) {
    if (geteuid() != 0)
        GTEST_SKIP() << "iaxmodem runs only as root here (it makes its pty as root)";
    if (std::system("command -v iaxmodem >/dev/null && command -v stdbuf >/dev/null") != 0)
        GTEST_SKIP() << "iaxmodem not installed";
    if (!fs::is_directory("/etc/iaxmodem")) GTEST_SKIP() << "iaxmodem has no /etc/iaxmodem";
    writeHome({Entry("JS", "Smith, John", "", "234-5678")});
    Iaxmodem modem(home_.path(), 40000 + (getpid() + 7) % 20000);
    ASSERT_TRUE(modem.ready()) << modem.log();
    Tmux tmux(nuvnCommand(modem.device()));
    ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
    pid_t pid = nuvnPid();
    // Marks the log before the key that leads to the modem setup, so the hang-up awaited below is
    // the one from InitModem.
    size_t before = modem.log().size();
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    // InitModem's ATZ is a hang-up to the modem too.
    ASSERT_TRUE(
        waitUntil([&] { return modem.log().find("Hanging Up", before) != std::string::npos; }, 5s))
        << modem.log() << standardError();
    std::this_thread::sleep_for(500ms);
    size_t dialFrom = modem.log().size();
    tmux.keys("Enter");
    ASSERT_TRUE(
        waitUntil([&] { return modem.log().find("Dialing", dialFrom) != std::string::npos; }, 5s))
        << modem.log();
    std::this_thread::sleep_for(300ms);
    // Only nuvn gets the signal, with the call up and no key pressed, so the hang-up in the log
    // can only come from its way out.
    kill(pid, SIGTERM);
    EXPECT_TRUE(nuvnGone(pid));
    EXPECT_TRUE(waitUntil([&] { return DialedThenHungUp(modem.log(), dialFrom); }, 5s))
        << modem.log();
}

// The README's modem example: the sample home, Com Port set with nuvc as
// the README says, then a call on the device named by NUV_COM1.
TEST_F(DialingRealBinary, TheReadmeModemExampleWorksAsWritten) {
    if (!fs::exists(buildDir() + "/nuvc")) GTEST_SKIP() << "nuvc not built";
    // These replace writeHome: the sample's own settings and entries are used, not the fixture's.
    for (const char* name : {"NUV.CNF", "NUV.DIR"}) {
        home_.write(name, nuvtest::readHostFile(nuvtest::sourceDir() + "/sample/" + name));
    }
    std::string before = home_.read("NUV.CNF");
    {
        // The block ends the nuvc session before nuvn is started on the same home. No device is
        // named, since nuvc only edits the configuration.
        Tmux tmux(nuvnCommand("", "", "nuvc"));
        ASSERT_TRUE(tmux.waitForText("Com Port")) << tmux.screen();
        pid_t pid = nuvnPid();
        ASSERT_TRUE(tmux.waitForText("Com?")) << tmux.screen();  // the sample's 0
        // Four steps up lead from the starting field to Com Port, and Space changes its value from
        // 0, shown as Com?, to Com1. Fields added or moved in nuvc would change this count.
        for (int i = 0; i < 4; ++i) tmux.keys("Up");
        tmux.keys("Space");
        ASSERT_TRUE(tmux.waitForText("Com1")) << tmux.screen();
        tmux.keys("Escape");
        ASSERT_TRUE(nuvnGone(pid)) << tmux.screen();
    }
    // Leaving nuvc must have saved the change; without it the call below would have no port.
    ASSERT_NE(home_.read("NUV.CNF"), before);
    PtyModem modem;
    Tmux tmux(nuvnCommand(modem.path()));
    pid_t pid = nuvnPid();
    auto arrived = [&](const std::string& s) { return modem.text().find(s) != std::string::npos; };
    ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
    tmux.keys("x");
    ASSERT_TRUE(waitUntil([&] { return arrived("ATE0S0=0S11=65Q1\r"); }, 5s)) << modem.text();
    std::this_thread::sleep_for(100ms);
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForText("Dialing  ")) << tmux.screen();
    std::this_thread::sleep_for(500ms);
    tmux.keys("Space");
    ASSERT_TRUE(waitUntil([&] { return arrived("ATH0\r"); }, 5s)) << modem.text();
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Exit to DOS")) << tmux.screen();
    tmux.keys("y");
    EXPECT_TRUE(nuvnGone(pid));
    // Only the command is checked, because the number comes from the sample directory.
    EXPECT_NE(modem.text().find("ATDT"), std::string::npos) << modem.text();
    EXPECT_EQ(standardError(), "");
}

// A user not in the device's group is told which group to join.
TEST_F(DialingRealBinary, PermissionDeniedNamesTheGroupToJoin) {
    if (geteuid() != 0) GTEST_SKIP() << "making a user needs root";
    if (nuvtest::runCommand("command -v useradd && command -v runuser && getent group dialout")
            .exitCode != 0) {
        GTEST_SKIP() << "useradd, runuser or the group dialout missing";
    }
    // The name follows the PID, so parallel runs do not normally share a user; the remainder keeps
    // it to nine characters at most, as PID 123456 gives nuvs23456.
    std::string user = "nuvs" + std::to_string(getpid() % 100000);
    ASSERT_EQ(nuvtest::runCommand("useradd -M -N -s /bin/sh " + user + " 2>&1").exitCode, 0);
    // Deletes the user on every way out of the test. It is declared before the tmux session and
    // therefore destroyed after it, when the user's terminal has been closed.
    struct Removed {
        std::string user;
        ~Removed() { nuvtest::runCommand("userdel " + user + " 2>/dev/null"); }
    } removed{user};
    PtyModem modem;
    // Mode 0660 leaves nothing to others, and the new user is not in dialout, so opening the
    // device fails with the permission error the test wants.
    ASSERT_EQ(
        nuvtest::runCommand("chgrp dialout " + modem.path() + " && chmod 0660 " + modem.path())
            .exitCode,
        0);
    writeHome({Entry("JS", "Smith, John", "", "234-5678")});
    // The scratch home belongs to the user running the test; the new user must be able to create
    // files in it.
    chmod(home_.path().c_str(), 0777);
    // Handed on by name in the command, so a sanitizer build runs under the test's own options; an
    // unset variable becomes an empty one.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string home = nuvtest::shellQuoted(home_.path());
    // The redirection is done by the outer shell, before the user is switched. That shell outlives
    // nuvn and prints its exit status, which the test then reads from the screen.
    Tmux tmux("cd " + home + " && runuser -u " + user + " -- env NUV_HOME=" + home + " NUV_COM1=" +
              modem.path() + " NUV_COM2= ASAN_OPTIONS=" + nuvtest::shellQuoted(asan ? asan : "") +
              " " + nuvtest::shellQuoted(buildDir() + "/nuvn") + " 2>stderr.txt; echo EXIT=$?");
    ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Exit to DOS")) << tmux.screen();
    tmux.keys("y");
    ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    std::string line = "nuvn: COM1 is " + modem.path() +
                       ": Permission denied (add yourself to the dialout group: sudo usermod -aG "
                       "dialout $USER, then log in again)\n";
    // The same line twice: once before the window and once after it, with nothing else in between.
    EXPECT_EQ(standardError(), line + line);
    EXPECT_EQ(modem.text(), "");
}
}  // namespace
}  // namespace nuv
