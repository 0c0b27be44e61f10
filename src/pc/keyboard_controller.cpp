/*
 * Feeds queued scan codes to the data port one at a time: each read allows the next load, and
 * nextEventTime says how soon.
 */
#include "pc/keyboard_controller.h"

namespace pc {

void KeyboardController::enqueue(std::span<const uint8_t> scanCodes) {
    bool first = true;
    for (uint8_t code : scanCodes) {
        queue_.push_back({code, first});
        first = false;
    }
    advanceTo(clock_.now());
}

uint8_t KeyboardController::readPort(uint16_t port) {
    if (port == kStatusPort) return full_ ? kOutputFull : 0;
    // Only the first read of a code sets readAt_; repeated reads return the same byte and do not
    // delay the next one.
    if (full_) {
        full_ = false;
        readSinceLoad_ = true;
        readAt_ = clock_.now();
    }
    return output_;
}

void KeyboardController::writePort(uint16_t, uint8_t) {
    // Commands to the controller and the keyboard (LEDs, rates) are accepted and ignored.
}

void KeyboardController::advanceTo(Nanos now) {
    if (queue_.empty() || !readSinceLoad_) return;
    if (now < nextEventTime()) return;
    output_ = queue_.front().code;
    queue_.pop_front();
    full_ = true;
    readSinceLoad_ = false;
    interruptPending_ = true;
    if (raiseIrq1_) raiseIrq1_();
}

Nanos KeyboardController::nextEventTime() const {
    if (queue_.empty() || !readSinceLoad_ || handling_) return kNever;
    if (readAt_ == kNotReadYet) return 0;
    if (!interruptPending_ && !queue_.front().startsStroke) return readAt_;
    // A new stroke, or an interrupt not yet ended, adds the hold: read at 1,000,000, due at
    // 1,200,000.
    return readAt_ + kHoldTime;
}

}  // namespace pc
