/*
 * Feeds terminal input to the machine's keyboard queue as scan codes. Fresh bytes from receive()
 * and input the decoder gives up waiting on in advanceTo() both end in deliver(), which encodes
 * each event in order.
 */
#include "host/terminal/terminal_keyboard.h"

#include "pc/machine.h"

namespace pc {

TerminalKeyboard::TerminalKeyboard(Machine& machine, KeyDecoderOptions options)
    : machine_(machine), decoder_(std::move(options)) {
    machine_.addTimedDevice(*this);
}

TerminalKeyboard::~TerminalKeyboard() {
    machine_.removeTimedDevice(*this);
}

void TerminalKeyboard::receive(std::string_view bytes) {
    deliver(decoder_.feed(bytes, machine_.now()));
}

bool TerminalKeyboard::full() const {
    // receive() does not check this limit, so the caller has to ask before passing more bytes.
    return machine_.keyboard().queued() >= kTypeAheadLimit;
}

void TerminalKeyboard::advanceTo(Nanos now) {
    if (now >= decoder_.deadline()) deliver(decoder_.expire(now));
}

void TerminalKeyboard::releaseAll() {
    std::vector<uint8_t> codes = encoder_.releaseAll();
    if (!codes.empty()) machine_.keyboard().enqueue(codes);
}

void TerminalKeyboard::deliver(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& event : events) {
        // A reply still goes on to the encoder and the observer below.
        if (replyHandler_ && (event.type == KeyEventType::KeyboardProtocol ||
                              event.type == KeyEventType::DeviceAttributes ||
                              event.type == KeyEventType::ModeReport)) {
            replyHandler_(event);
        }
        std::vector<uint8_t> codes = encoder_.encode(event);
        if (!codes.empty()) machine_.keyboard().enqueue(codes);
        if (observer_) observer_(event, codes);
    }
}

}  // namespace pc
