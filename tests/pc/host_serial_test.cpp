// The host side of the serial ports: devices, UUCP locks, the checks made
// before a device is used, and what the ports owe a modem at the end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/host_serial_ports.h"
#include "host/poll_event_loop.h"
#include "host/real_clock.h"
#include "host/serial_device.h"
#include "host/serial_exit.h"
#include "host/serial_lock.h"
#include "host/serial_problem.h"
#include "pc/bios/bios.h"
#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "pc/uart.h"
#include "support/real_binary.h"
#include "virtual/captured_output.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using Kind = SerialProblem::Kind;

// A pty stands in for a serial device: the test holds the master side.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
    Pty() {
        char name[256];
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    std::string readAll(int timeoutMs = 200) {
        std::string text;
        char buf[256];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) break;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    }
};

termios settingsOf(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    return t;
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b);
}

// A process that holds something until it is ended; its PID is alive.
struct Holder {
    pid_t pid = -1;
    // Runs `hold` in a child, which then waits to be killed.
    template <typename F>
    explicit Holder(F hold) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            hold();
            [[maybe_unused]] ssize_t n = write(ready[1], "x", 1);
            for (;;) pause();
        }
        close(ready[1]);
        char c;
        [[maybe_unused]] ssize_t n = read(ready[0], &c, 1);
        close(ready[0]);
    }
    ~Holder() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

pid_t deadPid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

void writeLock(const std::string& dir, const std::string& device, pid_t pid) {
    std::ofstream(dir + "/" + UucpLock::fileName(device))
        << std::string(10 - std::to_string(pid).size(), ' ') << pid << "\n";
}

struct HostMachine {
    RealClock clock;
    PollEventLoop events{clock};
    SilentSpeaker speaker;
    CapturedOutput output;
    Machine machine{{clock, events, speaker, output}, {}};
    Bios bios{machine};

    uint16_t dataAreaPort(int number) {
        return machine.memory().read16(
            bda::linear(static_cast<uint16_t>(bda::kSerialPorts + 2 * (number - 1))));
    }
    // What a modem driver's open and close write to the UART.
    void openPort(uint16_t base, uint16_t divisor = 12) {
        machine.out(base + Uart8250::kModemControl, 0);
        machine.out(base + Uart8250::kLineControl, Uart8250::kLcrDivisorLatch);
        machine.out(base + Uart8250::kData, static_cast<uint8_t>(divisor));
        machine.out(base + Uart8250::kInterruptEnable, static_cast<uint8_t>(divisor >> 8));
        machine.out(base + Uart8250::kLineControl, 0x03);
        machine.out(base + Uart8250::kInterruptEnable, 0x05);
        machine.out(base + Uart8250::kModemControl, 0x0B);
    }
    void closePort(uint16_t base) {
        machine.out(base + Uart8250::kModemControl, 0x08);
        machine.out(base + Uart8250::kInterruptEnable, 0);
    }
    void runFor(Nanos duration) {
        Nanos until = clock.now() + duration;
        while (clock.now() < until) machine.waitForEvent(WaitReason::Time, until);
    }
};

TEST(SerialDevice, PassesBytesRawBothWaysAndReadsModemLinesAsOff) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    nuvtest::ScratchHome locks;
    SerialDevice device(pty.path, locks.path());
    ASSERT_TRUE(device.openDevice()) << describeSerialProblem(device.problem(), pty.path, "X");
    std::string received;
    device.setReceiver([&](uint8_t b) { received.push_back(static_cast<char>(b)); });
    device.setLine(1200, 8, Parity::None, 1);
    EXPECT_EQ(device.hostSpeed(), 1200u);
    // Raw: CR stays CR, XON and XOFF pass, nothing is echoed.
    for (char c : std::string("AT\r\x11\x13\n")) device.send(static_cast<uint8_t>(c), 0);
    EXPECT_EQ(pty.readAll(), "AT\r\x11\x13\n");
    ASSERT_EQ(write(pty.master, "OK\r\n\x13", 5), 5);
    usleep(50'000);
    EXPECT_TRUE(device.readAvailable());
    EXPECT_EQ(received, "OK\r\n\x13");
    device.setModemControl(true, true);
    EXPECT_EQ(device.modemStatus(), ModemLines{});
    EXPECT_FALSE(device.hasModemLines());
    // Once the device is known to have no modem lines, reading them costs nothing.
    int64_t before = device.statusQueries();
    for (int i = 0; i < 1000; ++i) device.modemStatus();
    EXPECT_EQ(device.statusQueries(), before);
}

TEST(SerialDevice, ReportsTheFarEndGoneWhenThePtyCloses) {
    Pty pty;
    nuvtest::ScratchHome locks;
    SerialDevice device(pty.path, locks.path());
    ASSERT_TRUE(device.openDevice());
    close(pty.master);
    pty.master = -1;
    close(pty.slave);
    pty.slave = -1;
    EXPECT_FALSE(device.readAvailable());
}

TEST(SerialDevice, HoldsLockExclusiveUseAndFlockWhileOpenAndPutsTheSettingsBack) {
    Pty pty;
    nuvtest::ScratchHome locks;
    std::string lockFile = locks.path() + "/" + UucpLock::fileName(pty.path);
    termios before = settingsOf(pty.slave);
    SerialDevice device(pty.path, locks.path());
    ASSERT_TRUE(device.openDevice());
    EXPECT_FALSE(sameSettings(settingsOf(pty.slave), before));  // raw now
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    EXPECT_EQ(nuvtest::readHostFile(lockFile), text);
    int other = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);  // TIOCEXCL does not keep root out
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    // A second device on the same path finds it busy.
    SerialDevice second(pty.path, locks.path());
    EXPECT_FALSE(second.openDevice());
    EXPECT_EQ(second.problem().kind, Kind::Busy);
    device.closeDevice();
    EXPECT_TRUE(sameSettings(settingsOf(pty.slave), before));
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
}

TEST(SerialDevice, UsesTheNearestStandardSpeed) {
    struct Case {
        double rate;
        unsigned speed;
    };
    for (Case c : {Case{300, 300}, Case{1200, 1200}, Case{115200, 115200},
                   Case{115200.0 / 7, 19200}, Case{115200.0 / 5, 19200}, Case{115200.0 / 65536, 50},
                   Case{1.0e6, 115200}, Case{115200.0 / 1047, 110}}) {
        EXPECT_EQ(SerialDevice::nearestStandardSpeed(c.rate), c.speed) << c.rate;
    }
}

TEST(UucpLock, NamesTheFileByThePathBelowDev) {
    EXPECT_EQ(UucpLock::fileName("/dev/ttyS0"), "LCK..ttyS0");
    EXPECT_EQ(UucpLock::fileName("/dev/ttyACM0"), "LCK..ttyACM0");
    Pty pty;
    std::string pts = pty.path.substr(std::string("/dev/").size());
    std::replace(pts.begin(), pts.end(), '/', '_');
    EXPECT_EQ(UucpLock::fileName(pty.path), "LCK.." + pts);  // LCK..pts_3
    // A link names the device it leads to, so every name of it shares one lock.
    nuvtest::ScratchHome dir;
    fs::create_symlink(pty.path, dir.path() + "/modem");
    EXPECT_EQ(UucpLock::fileName(dir.path() + "/modem"), "LCK.." + pts);
}

TEST(UucpLock, LiveHoldersKeepItAndStaleLocksAreRemoved) {
    Pty pty;
    nuvtest::ScratchHome dir;
    std::string lockFile = dir.path() + "/" + UucpLock::fileName(pty.path);
    Holder live([] {});
    struct Case {
        const char* what;
        pid_t pid;
        bool taken;
    };
    for (Case c :
         {Case{"a live process", live.pid, false}, Case{"a dead process", deadPid(), true}}) {
        writeLock(dir.path(), pty.path, c.pid);
        UucpLock lock;
        UucpLock::Result result = lock.acquire(pty.path, dir.path());
        EXPECT_EQ(result == UucpLock::Result::Locked, c.taken) << c.what;
        if (!c.taken) {
            EXPECT_EQ(lock.heldBy(), c.pid);
            EXPECT_EQ(probeSerialDevice(pty.path, dir.path()).kind, Kind::Locked) << c.what;
            SerialDevice device(pty.path, dir.path());
            EXPECT_FALSE(device.openDevice());
            EXPECT_EQ(device.problem().kind, Kind::Locked);
            EXPECT_EQ(device.problem().holder, c.pid);
        } else {
            EXPECT_EQ(std::stoi(nuvtest::readHostFile(lockFile)), getpid()) << c.what;
        }
        lock.release();
        fs::remove(lockFile);
    }
    // The lock held as four binary bytes by old programs counts too.
    {
        std::ofstream out(lockFile, std::ios::binary);
        int32_t pid = live.pid;
        out.write(reinterpret_cast<const char*>(&pid), 4);
    }
    EXPECT_EQ(UucpLock::holder(pty.path, dir.path()), live.pid);
}

TEST(UucpLock, ADirectoryThatCannotBeWrittenMeansNoLockFile) {
    Pty pty;
    UucpLock lock;
    EXPECT_EQ(lock.acquire(pty.path, "/proc"), UucpLock::Result::NoLockFile);
    SerialDevice device(pty.path, "/proc");
    EXPECT_TRUE(device.openDevice());
}

TEST(SerialProbe, TellsWhatCannotBeASerialPortWithoutOpeningIt) {
    Pty pty;
    nuvtest::ScratchHome dir;
    Holder flocker([&] {
        int fd = open(pty.path.c_str(), O_RDWR | O_NOCTTY);
        flock(fd, LOCK_EX);
    });
    Pty free;
    struct Case {
        std::string path;
        Kind kind;
        std::string reason;  // the start of what the user is told
    };
    for (const Case& c : {
             Case{"", Kind::NoDevice, "NUV_COM1 is set empty (set NUV_COM1 to your modem's device"},
             Case{"/nonexistent/ttyS9", Kind::Missing,
                  "No such file or directory (plug the modem in"},
             Case{"/dev/null", Kind::NotTerminal, "not a serial device (set NUV_COM1"},
             Case{dir.path(), Kind::OpenFailed, "Is a directory (set NUV_COM1"},
             Case{"/dev/tty", Kind::OwnTerminal, "this is the terminal the program runs in"},
             Case{pty.path, Kind::Busy, "Device or resource busy (another program is using it"},
             Case{free.path, Kind::None, ""},
         }) {
        SerialProblem problem = probeSerialDevice(c.path, dir.path());
        EXPECT_EQ(problem.kind, c.kind) << c.path;
        std::string reason = describeSerialProblem(problem, c.path, "NUV_COM1");
        EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << c.path << ": " << reason;
    }
}

TEST(SerialProbe, PermissionTellsWhichGroupToJoin) {
    struct stat st {};
    if (stat("/dev/ttyS0", &st) != 0 || st.st_gid == 0) GTEST_SKIP() << "no /dev/ttyS0 of a group";
    std::string reason =
        describeSerialProblem(SerialProblem::of(Kind::NoAccess), "/dev/ttyS0", "NUV_COM1");
    EXPECT_EQ(reason.rfind("Permission denied (add yourself to the ", 0), 0u) << reason;
}

TEST(HostSerialPorts, ListsOnlyUsableDevicesAndTellsWhyNot) {
    Pty pty;
    nuvtest::ScratchHome locks;
    HostMachine m;
    {
        HostSerialPorts ports{m.machine, m.events, {"/dev/null", pty.path}, locks.path()};
        EXPECT_EQ(ports.port(1), nullptr);
        ASSERT_NE(ports.port(2), nullptr);
        EXPECT_EQ(m.dataAreaPort(1), 0);
        EXPECT_EQ(m.dataAreaPort(2), 0x2F8);
        EXPECT_EQ(ports.message(1, "NUV_COM1"),
                  "COM1 is /dev/null: not a serial device (set NUV_COM1 to your modem's device, "
                  "such as /dev/ttyACM0)");
        EXPECT_EQ(ports.message(2, "NUV_COM2"), "");
    }
    EXPECT_EQ(m.dataAreaPort(2), 0);
    HostSerialPorts none{m.machine, m.events, {"", ""}, locks.path()};
    EXPECT_EQ(none.message(1, "NUV_COM1").rfind("COM1 has no device: NUV_COM1 is set empty", 0),
              0u);
}

// A port the program does not use is not touched: not opened, its
// settings as they were, every byte it receives left for its other reader.
TEST(HostSerialPorts, TouchesADeviceOnlyWhileItsPortIsInUse) {
    Pty pty;
    nuvtest::ScratchHome locks;
    std::string lockFile = locks.path() + "/" + UucpLock::fileName(pty.path);
    termios before = settingsOf(pty.slave);
    HostMachine m;
    {
        HostSerialPorts ports{m.machine, m.events, {"", pty.path}, locks.path()};
        ASSERT_NE(ports.port(2), nullptr);
        ASSERT_EQ(write(pty.master, "RING\r", 5), 5);
        m.runFor(30 * kMillisecond);
        EXPECT_FALSE(ports.device(2)->isOpen());
        EXPECT_FALSE(fs::exists(lockFile));
        EXPECT_TRUE(sameSettings(settingsOf(pty.slave), before));

        // In use: opened, raw, locked; what arrives reaches the UART.
        m.openPort(0x2F8);
        EXPECT_TRUE(ports.device(2)->isOpen());
        EXPECT_TRUE(fs::exists(lockFile));
        EXPECT_FALSE(sameSettings(settingsOf(pty.slave), before));
        m.closePort(0x2F8);
        EXPECT_FALSE(ports.device(2)->isOpen());
        EXPECT_FALSE(fs::exists(lockFile));
        EXPECT_TRUE(sameSettings(settingsOf(pty.slave), before));
    }
    // The other reader still gets what came in while the port was not used
    // (the pty slave is in its cooked mode again: one line).
    char buffer[16] = {};
    ASSERT_EQ(fcntl(pty.slave, F_SETFL, O_NONBLOCK), 0);
    ssize_t n = read(pty.slave, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "RING\n");
}

// At 300 bit/s the last bytes of a command are still in the UART when the
// program ends; they go out as they would from a real card.
TEST(HostSerialPorts, BytesStillInTheUartReachTheDeviceAtTheEnd) {
    Pty pty;
    nuvtest::ScratchHome locks;
    HostMachine m;
    {
        HostSerialPorts ports{m.machine, m.events, {pty.path, ""}, locks.path()};
        m.openPort(0x3F8, 384);
        m.machine.out(0x3F8, 'A');
        m.machine.out(0x3F8, 'T');  // waits in the holding register
        m.closePort(0x3F8);
    }
    EXPECT_EQ(pty.readAll(), "AT");
}

// What a port owes its modem when the process is ended from outside.
TEST(HostSerialPorts, APortInUseOrDialledGetsTheHangUpAndResetAtTheEnd) {
    struct Case {
        const char* what;
        bool leftOpen;
        bool dialled;
        const char* expected;
    };
    serial_exit::setLeaveBytes("ATH0\rATZ\r", 10 * kMillisecond);
    for (Case c : {Case{"in use", true, false, "ATH0\rATZ\r"},
                   Case{"dialled, then let go", false, true, "ATH0\rATZ\r"},
                   Case{"let go after its reset", false, false, ""}}) {
        Pty pty;
        nuvtest::ScratchHome locks;
        termios before = settingsOf(pty.slave);
        HostMachine m;
        {
            HostSerialPorts ports{m.machine, m.events, {pty.path, ""}, locks.path()};
            m.openPort(0x3F8);
            if (!c.leftOpen) m.closePort(0x3F8);
            serial_exit::setDialled(0, c.dialled);
        }
        EXPECT_EQ(pty.readAll(), c.expected) << c.what;
        EXPECT_TRUE(sameSettings(settingsOf(pty.slave), before)) << c.what;
        EXPECT_FALSE(serial_exit::owesLeave(0));
    }
    serial_exit::setLeaveBytes("", 0);
}

// Ended in the middle of a command: its characters are erased before the
// hang-up, which would otherwise run on from them ("ATDT55ATH0" dials).
TEST(HostSerialPorts, ACommandCutShortIsErasedBeforeTheHangUp) {
    serial_exit::setLeaveBytes("ATH0\rATZ\r", 10 * kMillisecond);
    Pty pty;
    nuvtest::ScratchHome locks;
    HostMachine m;
    {
        HostSerialPorts ports{m.machine, m.events, {pty.path, ""}, locks.path()};
        m.openPort(0x3F8);
        for (char c : std::string("ATZ\rATDT55")) {
            m.machine.out(0x3F8, static_cast<uint8_t>(c));
            m.runFor(2 * kMillisecond);
        }
    }
    EXPECT_EQ(pty.readAll(), "ATZ\rATDT55\b\b\b\b\b\bATH0\rATZ\r");
    serial_exit::setLeaveBytes("", 0);
}

// A device that goes away while the program uses it (a pty's far end
// closed, as a USB modem unplugged) is let go of, lock and all, whether the
// loss shows first on reading or on sending; the user is told what
// happened, also after the program has tried the port again.
TEST(HostSerialPorts, ADeviceGoneWhileInUseIsLetGoAndSaid) {
    struct Case {
        const char* what;
        bool sendFirst;
    };
    for (Case c : {Case{"seen reading", false}, Case{"seen sending", true}}) {
        SCOPED_TRACE(c.what);
        auto pty = std::make_unique<Pty>();
        // The port names a link to the pty, as udev names a USB modem, and
        // the link goes with the device: the pty's own name may be given to
        // another test's pty at once.
        nuvtest::ScratchHome devices;
        std::string path = devices.path() + "/ttyACM9";
        fs::create_symlink(pty->path, path);
        nuvtest::ScratchHome locks;
        std::string lockFile = locks.path() + "/" + UucpLock::fileName(path);
        HostMachine m;
        HostSerialPorts ports{m.machine, m.events, {path, ""}, locks.path()};
        m.openPort(0x3F8);
        ASSERT_TRUE(ports.device(1)->isOpen());
        pty.reset();
        fs::remove(path);
        if (c.sendFirst) {
            ports.device(1)->send('A', 0);
        } else {
            m.runFor(30 * kMillisecond);
        }
        EXPECT_FALSE(ports.device(1)->isOpen());
        EXPECT_FALSE(fs::exists(lockFile));
        const std::string said = "COM1 is " + path + ": went away while in use (";
        EXPECT_EQ(ports.message(1, "NUV_COM1").rfind(said, 0), 0u) << ports.message(1, "NUV_COM1");
        // The program goes on as with no modem; its next use of the port
        // finds no device, and what happened is still what is said.
        m.machine.out(0x3F8, 'B');
        m.runFor(30 * kMillisecond);
        m.closePort(0x3F8);
        m.openPort(0x3F8);
        EXPECT_FALSE(ports.device(1)->isOpen());
        EXPECT_EQ(ports.message(1, "NUV_COM1").rfind(said, 0), 0u) << ports.message(1, "NUV_COM1");
        m.closePort(0x3F8);
    }
}

}  // namespace
}  // namespace pc
