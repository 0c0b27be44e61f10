#pragma once

#include <termios.h>

#include <functional>
#include <memory>
#include <string>

#include "host/serial_lock.h"
#include "host/serial_problem.h"
#include "pc/serial_line.h"

namespace pc {

// A host serial device (/dev/ttyS0, a USB modem's /dev/ttyACM0, a pty)
// behind a UART. The device is opened only while the UART is in use (from
// the program's first programming of it until the program lets it go) and
// given back in between, as another serial program would: a UUCP lock file,
// TIOCEXCL and an flock while it is open, its termios settings put back as
// they were found when it is closed, and what was written drained (within a
// bounded time) before DTR drops or the device closes.
//
// While open it follows the UART: speed, data bits, parity and stop bits
// through termios in raw mode, DTR and RTS through the modem-control
// ioctls, DSR, CTS, DCD and RI read back. A device without modem lines (a
// pty) reads them as off. The bytes pass unchanged.
class SerialDevice : public SerialLine {
  public:
    // exitSlot: the entry of the process's exit table this device keeps
    // up to date (0 for COM1, 1 for COM2; -1 for none).
    explicit SerialDevice(std::string path, std::string lockDirectory = UucpLock::kDefaultDirectory,
                          int exitSlot = -1);
    ~SerialDevice() override;
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens and sets up the device; false (and problem() says why) when it
    // cannot be used. The UART calls these through setInUse.
    bool openDevice();
    void closeDevice();
    bool isOpen() const { return fd_ >= 0; }
    // Why the device cannot be used: it went away while in use (kept from
    // then on, for the user to be told), else why the last open failed;
    // empty after a good one.
    const SerialProblem& problem() const { return lost_ ? lost_ : problem_; }
    // Called with the descriptor when the device opens and with -1 when it closes.
    void setOpenObserver(std::function<void(int)> observer) { openObserver_ = std::move(observer); }

    void setInUse(bool inUse) override;
    void setLine(double bitsPerSecond, int dataBits, Parity parity, int stopBits) override;
    void setModemControl(bool dtr, bool rts) override;
    ModemLines modemStatus() override;
    void send(uint8_t byte, Nanos at) override;
    int fd() const override { return fd_; }
    bool readAvailable() override;

    const std::string& path() const { return path_; }
    bool hasModemLines() const { return hasModemLines_; }
    // The termios speed the device was last set to, in bit/s.
    unsigned hostSpeed() const { return hostSpeed_; }
    // System calls made to read the status lines.
    int64_t statusQueries() const { return statusQueries_; }

    // The termios speed used for a UART rate: the standard rate nearest to
    // it (by ratio), since a UART divisor can give rates termios lacks.
    static unsigned nearestStandardSpeed(double bitsPerSecond);

  private:
    bool fail(SerialProblem problem, int fd);
    void lose(int error);
    void applyLine();
    void applyModemControl();
    bool modemIoctl(unsigned long request, int* bits);
    Nanos characterTime() const;

    std::string path_;
    std::string lockDirectory_;
    int exitSlot_;
    int fd_ = -1;
    UucpLock lock_;
    SerialProblem problem_;
    SerialProblem lost_;
    termios found_{};
    std::function<void(int)> openObserver_;
    bool hasModemLines_ = true;
    unsigned hostSpeed_ = 0;
    int64_t statusQueries_ = 0;

    // What the UART last asked for; applied whenever the device opens.
    struct LineSettings {
        double bitsPerSecond = 9600;
        int dataBits = 8;
        Parity parity = Parity::None;
        int stopBits = 1;
    } line_;
    bool dtr_ = false;
    bool rts_ = false;
};

}  // namespace pc
