/*
 * Keeps the last byte written, calls the wired devices only when their bits change, and mixes live
 * state into what is read.
 */
#include "pc/system_control_port.h"

namespace pc {

uint8_t SystemControlPort::readPort(uint16_t) {
    // Moves with each read, not with time.
    refresh_ = !refresh_;
    uint8_t v = value_ & 0x0F;
    v |= value_ & kKeyboardAck;
    if (refresh_) v |= kRefreshToggle;
    if (wiring_.timer2Output && wiring_.timer2Output()) v |= kTimer2Output;
    return v;
}

void SystemControlPort::writePort(uint16_t, uint8_t value) {
    uint8_t old = value_;
    // Stored before the callbacks run, so one that asks speakerEnabled() sees the new bits.
    value_ = value;
    if ((old ^ value) & kTimer2Gate) {
        if (wiring_.setTimer2Gate) wiring_.setTimer2Gate(value & kTimer2Gate);
    }
    if ((old ^ value) & (kTimer2Gate | kSpeakerData)) {
        if (wiring_.speakerChanged) wiring_.speakerChanged();
    }
    if ((old & kKeyboardAck) && !(value & kKeyboardAck)) {
        if (wiring_.keyboardAcknowledged) wiring_.keyboardAcknowledged();
    }
}

}  // namespace pc
