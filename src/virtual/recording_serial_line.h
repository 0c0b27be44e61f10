#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/event_loop.h"
#include "pc/serial_line.h"
#include "virtual/virtual_event_loop.h"

namespace pc {

// A serial line for tests: records every byte with the machine time it
// went out, every line format and control-line change, and plays the far
// end from a script of received bytes and status-line changes at given
// machine times (as an input of the virtual event loop) or at once.
class RecordingSerialLine : public SerialLine, public VirtualInput {
  public:
    struct SentByte {
        uint8_t byte;
        Nanos at;
        bool dtr;  // DTR as it was when the byte went out
    };
    struct Format {
        double bitsPerSecond;
        int dataBits;
        Parity parity;
        int stopBits;
        Nanos at;
    };
    struct Control {
        bool dtr;
        bool rts;
        Nanos at;
    };

    explicit RecordingSerialLine(const Clock& clock) : clock_(clock) {}

    void setLine(double bitsPerSecond, int dataBits, Parity parity, int stopBits) override;
    void setModemControl(bool dtr, bool rts) override;
    ModemLines modemStatus() override {
        ++modemStatusReads_;
        return lines_;
    }
    void send(uint8_t byte, Nanos at) override;
    void setInUse(bool inUse) override { uses_.push_back({inUse, clock_.now()}); }

    const std::vector<SentByte>& sent() const { return sent_; }
    std::string sentText() const;
    const std::vector<Format>& formats() const { return formats_; }
    const std::vector<Control>& controls() const { return controls_; }
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }
    struct Use {
        bool inUse;
        Nanos at;
    };
    // Each time the UART was taken into use and let go.
    const std::vector<Use>& uses() const { return uses_; }
    bool inUse() const { return !uses_.empty() && uses_.back().inUse; }
    // How often the UART has looked at the status lines.
    int64_t modemStatusReads() const { return modemStatusReads_; }
    void clearRecord();

    // The far end, now.
    void receive(std::string_view bytes);
    void setLines(ModemLines lines);
    // The far end, when the machine reaches `at`.
    void receiveAt(Nanos at, std::string_view bytes);
    void setLinesAt(Nanos at, ModemLines lines);

    Nanos due(Nanos now, WaitReason reason) override;
    void fire() override;
    bool exhausted() const override { return script_.empty(); }

  private:
    struct Step {
        Nanos at;
        bool isLines;
        std::string bytes;
        ModemLines lines;
    };
    void run(const Step& step);

    const Clock& clock_;
    ModemLines lines_;
    bool dtr_ = false;
    bool rts_ = false;
    int64_t modemStatusReads_ = 0;
    std::vector<SentByte> sent_;
    std::vector<Format> formats_;
    std::vector<Control> controls_;
    std::vector<Use> uses_;
    std::vector<Step> script_;  // in order of time
};

}  // namespace pc
