#pragma once

#include <cstdint>
#include <functional>

#include "pc/clock.h"

namespace pc {

enum class Parity { None, Odd, Even, Mark, Space };

// The modem's status lines as the far end drives them.
struct ModemLines {
    bool dsr = false;  // data set ready
    bool cts = false;  // clear to send
    bool dcd = false;  // data carrier detect
    bool ri = false;   // ring indicator
    friend bool operator==(const ModemLines&, const ModemLines&) = default;
};

// What a serial port's connector is wired to on the host side: a serial
// device, a pty, or a recording for tests. The UART tells it the line
// format and its control lines, hands it each byte as the byte starts out on
// the line, and takes the bytes and status lines the far end sends.
class SerialLine {
  public:
    using Receiver = std::function<void(uint8_t)>;
    using LinesChanged = std::function<void()>;

    virtual ~SerialLine() = default;

    // bitsPerSecond is the UART's own rate, 115200 / divisor; stopBits is 1
    // or 2 (2 stands for 1.5 with five data bits, as on the UART).
    virtual void setLine(double bitsPerSecond, int dataBits, Parity parity, int stopBits) = 0;
    virtual void setModemControl(bool dtr, bool rts) = 0;
    virtual ModemLines modemStatus() = 0;
    // `at` is the machine time at which the byte's start bit goes out.
    virtual void send(uint8_t byte, Nanos at) = 0;
    // The UART is in use: from a program's first programming of it until
    // the program has let it go (interrupts disabled, DTR and RTS off) and
    // the transmitter has emptied. A host device is held only meanwhile.
    virtual void setInUse(bool) {}

    // A descriptor that turns readable when the far end has sent something,
    // for the host's poll loop; -1 for lines that deliver by themselves.
    virtual int fd() const { return -1; }
    // Called when fd() is readable: hands what has arrived to the receiver.
    // False once the far end has gone for good; the caller stops watching.
    virtual bool readAvailable() { return true; }

    void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
    // Lines that learn of status-line changes by themselves report them here;
    // others are sampled when the UART reads its modem status.
    void setLinesChanged(LinesChanged linesChanged) { linesChanged_ = std::move(linesChanged); }

  protected:
    void deliver(uint8_t byte) {
        if (receiver_) receiver_(byte);
    }
    void reportLinesChanged() {
        if (linesChanged_) linesChanged_();
    }

  private:
    Receiver receiver_;
    LinesChanged linesChanged_;
};

}  // namespace pc
