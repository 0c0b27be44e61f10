#include "host/serial_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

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
}  // namespace

std::unique_ptr<SerialDevice> SerialDevice::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    termios t{};
    if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return nullptr;
    }
    // A pty slave starts in cooked mode with echo; the line must be raw
    // before the first byte passes.
    makeRaw(t);
    tcsetattr(fd, TCSANOW, &t);
    return std::unique_ptr<SerialDevice>(new SerialDevice(fd, path));
}

SerialDevice::~SerialDevice() {
    if (fd_ >= 0) ::close(fd_);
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

void SerialDevice::setLine(double bitsPerSecond, int dataBits, Parity parity, int stopBits) {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return;
    makeRaw(t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    switch (dataBits) {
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
    switch (parity) {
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
    if (stopBits >= 2) t.c_cflag |= CSTOPB;
    hostSpeed_ = nearestStandardSpeed(bitsPerSecond);
    cfsetispeed(&t, codeOf(hostSpeed_));
    cfsetospeed(&t, codeOf(hostSpeed_));
    tcsetattr(fd_, TCSANOW, &t);
}

bool SerialDevice::modemIoctl(unsigned long request, int* bits) {
    if (!hasModemLines_) return false;
    if (ioctl(fd_, request, bits) == 0) return true;
    // A pty and other devices without modem lines refuse these for good.
    if (errno == ENOTTY || errno == EINVAL) hasModemLines_ = false;
    return false;
}

void SerialDevice::setModemControl(bool dtr, bool rts) {
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (on) modemIoctl(TIOCMBIS, &on);
    if (off) modemIoctl(TIOCMBIC, &off);
}

ModemLines SerialDevice::modemStatus() {
    int bits = 0;
    if (!modemIoctl(TIOCMGET, &bits)) return {};
    return {.dsr = bool(bits & TIOCM_DSR),
            .cts = bool(bits & TIOCM_CTS),
            .dcd = bool(bits & TIOCM_CAR),
            .ri = bool(bits & TIOCM_RNG)};
}

void SerialDevice::send(uint8_t byte, Nanos) {
    // The UART paces the bytes at the line rate, so the device's own output
    // buffer never fills on a real port; a pty that nobody reads drops them.
    for (;;) {
        ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1 || (n < 0 && errno != EINTR)) return;
    }
}

bool SerialDevice::readAvailable() {
    uint8_t buffer[256];
    for (;;) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) deliver(buffer[i]);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        return false;  // end of file or EIO: the far end (a pty's master) is gone
    }
}

}  // namespace pc
