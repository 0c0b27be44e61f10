#pragma once

#include <cstdint>
#include <functional>

#include "pc/io_bus.h"

namespace pc {

// Port 61h, the PC's system control port B: timer 2 gate (bit 0), speaker
// data (bit 1), keyboard acknowledge (bit 7, XT style); reads give back the
// written bits with timer 2's output in bit 5 and a refresh toggle in bit 4.
class SystemControlPort : public IoHandler {
  public:
    static constexpr uint16_t kPort = 0x61;
    static constexpr uint8_t kTimer2Gate = 0x01;
    static constexpr uint8_t kSpeakerData = 0x02;
    static constexpr uint8_t kRefreshToggle = 0x10;
    static constexpr uint8_t kTimer2Output = 0x20;
    static constexpr uint8_t kKeyboardAck = 0x80;

    struct Wiring {
        std::function<void(bool)> setTimer2Gate;
        std::function<bool()> timer2Output;
        std::function<void()> speakerChanged;
        std::function<void()> keyboardAcknowledged;
    };
    void wire(Wiring wiring) { wiring_ = std::move(wiring); }

    uint8_t readPort(uint16_t port) override;
    void writePort(uint16_t port, uint8_t value) override;

    uint8_t value() const { return value_; }
    bool speakerEnabled() const {
        return (value_ & (kTimer2Gate | kSpeakerData)) == (kTimer2Gate | kSpeakerData);
    }

  private:
    Wiring wiring_;
    uint8_t value_ = 0;
    bool refresh_ = false;
};

}  // namespace pc
