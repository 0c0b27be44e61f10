#include "host/serial_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "host/serial_exit.h"

namespace pc {

namespace {
struct StandardSpeed {
    unsigned bitsPerSecond;
    speed_t code;
};
constexpr StandardSpeed kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

speed_t codeOf(unsigned bitsPerSecond) {
    for (const StandardSpeed& s : kSpeeds) {
        if (s.bitsPerSecond == bitsPerSecond) return s.code;
    }
    return B9600;
}

void makeRaw(termios& t) {
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK);
    t.c_cflag |= CREAD | CLOCAL | HUPCL;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

SerialProblem problemOfOpen(int error) {
    using Kind = SerialProblem::Kind;
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return SerialProblem::of(Kind::Missing);
        case EACCES:
        case EPERM:
            return SerialProblem::of(Kind::NoAccess);
        case EBUSY:
            return SerialProblem::of(Kind::Busy);
        default:
            return SerialProblem::of(Kind::OpenFailed, error);
    }
}
}  // namespace

SerialDevice::SerialDevice(std::string path, std::string lockDirectory, int exitSlot)
    : path_(std::move(path)), lockDirectory_(std::move(lockDirectory)), exitSlot_(exitSlot) {
    serial_exit::attach(exitSlot_, path_, lockDirectory_ + "/" + UucpLock::fileName(path_));
}

SerialDevice::~SerialDevice() {
    // Still open here means the program never let go of the port (it was
    // ended from outside); a port that has dialled since its last reset
    // owes the modem its hang-up too.
    if (serial_exit::owesLeave(exitSlot_) && serial_exit::leave(exitSlot_)) {
        fd_ = -1;
        lock_.release();
        if (openObserver_) openObserver_(-1);
    }
    closeDevice();
    serial_exit::detach(exitSlot_);
}

bool SerialDevice::fail(SerialProblem problem, int fd) {
    if (fd >= 0) ::close(fd);
    lock_.release();
    problem_ = std::move(problem);
    return false;
}

bool SerialDevice::openDevice() {
    using Kind = SerialProblem::Kind;
    if (fd_ >= 0) return true;
    problem_ = {};
    if (path_.empty()) return fail(SerialProblem::of(Kind::NoDevice), -1);
    if (lock_.acquire(path_, lockDirectory_) == UucpLock::Result::HeldByOther) {
        return fail(SerialProblem::of(Kind::Locked, 0, lock_.heldBy(),
                                      lockDirectory_ + "/" + UucpLock::fileName(path_)),
                    -1);
    }
    // O_NONBLOCK: a port without carrier would block the open otherwise.
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(problemOfOpen(errno), -1);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(problemOfOpen(errno), fd);
    if (S_ISDIR(st.st_mode)) return fail(SerialProblem::of(Kind::OpenFailed, EISDIR), fd);
    if (!S_ISCHR(st.st_mode) || !isatty(fd)) return fail(SerialProblem::of(Kind::NotTerminal), fd);
    if (isOwnTerminal(st.st_rdev)) return fail(SerialProblem::of(Kind::OwnTerminal), fd);
    if (::tcgetattr(fd, &found_) != 0) return fail(SerialProblem::of(Kind::NotTerminal), fd);
    // Other programs that honour neither lock files nor flock still get
    // EBUSY from TIOCEXCL while we have it (root aside).
    ::ioctl(fd, TIOCEXCL);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(SerialProblem::of(Kind::Busy), fd);

    fd_ = fd;
    hasModemLines_ = true;
    serial_exit::opened(exitSlot_, fd_, found_);
    applyLine();
    applyModemControl();
    if (openObserver_) openObserver_(fd_);
    return true;
}

void SerialDevice::closeDevice() {
    if (fd_ < 0) return;
    serial_exit::drain(fd_, characterTime(), serial_exit::kLeaveBudget);
    ::tcsetattr(fd_, TCSANOW, &found_);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    serial_exit::closed(exitSlot_);
    lock_.release();
    if (openObserver_) openObserver_(-1);
}

// The device is gone from under the program (a USB modem unplugged, a pty's
// far end closed): it is let go of at once, with nothing drained or put
// back, so that its descriptor neither stays readable for ever nor takes
// more bytes. The program goes on as with no modem attached; opening the
// port again later tries the device anew.
void SerialDevice::lose(int error) {
    lost_ = SerialProblem::of(SerialProblem::Kind::Lost, error);
    ::close(fd_);
    fd_ = -1;
    serial_exit::closed(exitSlot_);
    lock_.release();
    if (openObserver_) openObserver_(-1);
}

void SerialDevice::setInUse(bool inUse) {
    if (inUse) {
        openDevice();
    } else {
        closeDevice();
    }
}

unsigned SerialDevice::nearestStandardSpeed(double bitsPerSecond) {
    if (!(bitsPerSecond > 0)) return kSpeeds[0].bitsPerSecond;
    unsigned best = kSpeeds[0].bitsPerSecond;
    double bestDistance = INFINITY;
    for (const StandardSpeed& s : kSpeeds) {
        // Nearest by ratio: the larger of the two over the smaller.
        double distance =
            std::max(bitsPerSecond / s.bitsPerSecond, s.bitsPerSecond / bitsPerSecond);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = s.bitsPerSecond;
        }
    }
    return best;
}

Nanos SerialDevice::characterTime() const {
    int bits = 1 + line_.dataBits + (line_.parity == Parity::None ? 0 : 1) + line_.stopBits;
    double rate = hostSpeed_ ? hostSpeed_ : line_.bitsPerSecond;
    if (!(rate > 0)) return 0;
    return static_cast<Nanos>(bits * static_cast<double>(kSecond) / rate);
}

void SerialDevice::setLine(double bitsPerSecond, int dataBits, Parity parity, int stopBits) {
    line_ = {bitsPerSecond, dataBits, parity, stopBits};
    applyLine();
}

void SerialDevice::applyLine() {
    if (fd_ < 0) return;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return;
    makeRaw(t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    switch (line_.dataBits) {
        case 5:
            t.c_cflag |= CS5;
            break;
        case 6:
            t.c_cflag |= CS6;
            break;
        case 7:
            t.c_cflag |= CS7;
            break;
        default:
            t.c_cflag |= CS8;
            break;
    }
    switch (line_.parity) {
        case Parity::None:
            break;
        case Parity::Odd:
            t.c_cflag |= PARENB | PARODD;
            break;
        case Parity::Even:
            t.c_cflag |= PARENB;
            break;
        case Parity::Mark:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case Parity::Space:
            t.c_cflag |= PARENB | CMSPAR;
            break;
    }
    if (line_.stopBits >= 2) t.c_cflag |= CSTOPB;
    hostSpeed_ = nearestStandardSpeed(line_.bitsPerSecond);
    cfsetispeed(&t, codeOf(hostSpeed_));
    cfsetospeed(&t, codeOf(hostSpeed_));
    tcsetattr(fd_, TCSANOW, &t);
    serial_exit::applied(exitSlot_, t, characterTime());
}

bool SerialDevice::modemIoctl(unsigned long request, int* bits) {
    if (!hasModemLines_ || fd_ < 0) return false;
    if (ioctl(fd_, request, bits) == 0) return true;
    // A pty and other devices without modem lines refuse these for good.
    if (errno == ENOTTY || errno == EINVAL) hasModemLines_ = false;
    return false;
}

void SerialDevice::setModemControl(bool dtr, bool rts) {
    bool falling = (dtr_ && !dtr) || (rts_ && !rts);
    dtr_ = dtr;
    rts_ = rts;
    if (fd_ < 0) return;
    // The UART hands a byte over as it starts out on its line, and the
    // device takes a character time more to send it: let it go before the
    // modem sees DTR drop, or it would lose the end of the last command.
    if (falling) serial_exit::drain(fd_, characterTime(), serial_exit::kLeaveBudget);
    applyModemControl();
}

void SerialDevice::applyModemControl() {
    int on = (dtr_ ? TIOCM_DTR : 0) | (rts_ ? TIOCM_RTS : 0);
    int off = (dtr_ ? 0 : TIOCM_DTR) | (rts_ ? 0 : TIOCM_RTS);
    if (on) modemIoctl(TIOCMBIS, &on);
    if (off) modemIoctl(TIOCMBIC, &off);
}

ModemLines SerialDevice::modemStatus() {
    int bits = 0;
    if (!hasModemLines_ || fd_ < 0) return {};
    ++statusQueries_;
    if (!modemIoctl(TIOCMGET, &bits)) return {};
    return {.dsr = bool(bits & TIOCM_DSR),
            .cts = bool(bits & TIOCM_CTS),
            .dcd = bool(bits & TIOCM_CAR),
            .ri = bool(bits & TIOCM_RNG)};
}

void SerialDevice::send(uint8_t byte, Nanos) {
    if (fd_ < 0) return;  // nothing plugged in
    serial_exit::sent(exitSlot_, byte);
    // The UART paces the bytes at the line rate, so the device's own output
    // buffer never fills on a real port; a pty that nobody reads drops them.
    for (;;) {
        ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1 || (n < 0 && errno == EAGAIN)) return;
        if (n < 0 && errno != EINTR) return lose(errno);
    }
}

bool SerialDevice::readAvailable() {
    if (fd_ < 0) return true;
    uint8_t buffer[256];
    for (;;) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) deliver(buffer[i]);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        // End of file or EIO: the device, or a pty's far end, is gone.
        lose(n < 0 ? errno : 0);
        return false;
    }
}

}  // namespace pc
