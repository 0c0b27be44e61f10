#pragma once

#include <memory>
#include <string>

#include "pc/serial_line.h"

namespace pc {

// A host serial device (/dev/ttyS0, a USB modem's /dev/ttyACM0, a pty) in
// raw mode, following the UART: speed, data bits, parity and stop bits
// through termios, DTR and RTS through the modem-control ioctls, DSR, CTS,
// DCD and RI read back from the device. A device without modem lines (a
// pty) reads them as off. Software flow control and every other byte
// translation of the host are off: the bytes pass unchanged.
class SerialDevice : public SerialLine {
  public:
    // nullptr when the device does not exist, cannot be opened by this user
    // or is not a terminal device.
    static std::unique_ptr<SerialDevice> open(const std::string& path);
    ~SerialDevice() override;
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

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

    // The termios speed used for a UART rate: the standard rate nearest to
    // it (by ratio), since a UART divisor can give rates termios lacks.
    static unsigned nearestStandardSpeed(double bitsPerSecond);

  private:
    SerialDevice(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    bool modemIoctl(unsigned long request, int* bits);

    int fd_;
    std::string path_;
    bool hasModemLines_ = true;
    unsigned hostSpeed_ = 0;
};

}  // namespace pc
