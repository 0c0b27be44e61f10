#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "host/terminal/scan_code_encoder.h"
#include "pc/timed_device.h"

namespace pc {

class Machine;

// The PC keyboard of a machine, typed on a terminal: terminal bytes are
// decoded into key events and sent to the keyboard controller as the scan
// codes a PC keyboard sends. As a timed device it makes the machine wake
// when a lone Esc has waited long enough to count as the Esc key.
class TerminalKeyboard : public TimedDevice {
  public:
    using Observer = std::function<void(const KeyEvent&, const std::vector<uint8_t>& scanCodes)>;

    TerminalKeyboard(Machine& machine, KeyDecoderOptions options);
    ~TerminalKeyboard() override;
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    // Scan codes waiting for the program beyond which no more terminal
    // input is taken: a few hundred keys of type-ahead.
    static constexpr size_t kTypeAheadLimit = 2048;
    // Bytes from the terminal, received now.
    void receive(std::string_view bytes);
    // Whether the program has enough keys waiting for now.
    bool full() const;
    // Lets go of every key still held (the terminal lost the focus or goes away).
    void releaseAll();
    // Called for every decoded event with the scan codes it gave.
    void setObserver(Observer observer) { observer_ = std::move(observer); }
    // Called with the terminal's answers to queries that come in with the keys.
    void setReplyHandler(std::function<void(const KeyEvent&)> handler) {
        replyHandler_ = std::move(handler);
    }
    KeyDecoder& decoder() { return decoder_; }

    void advanceTo(Nanos now) override;
    Nanos nextEventTime() const override { return decoder_.deadline(); }

  private:
    void deliver(const std::vector<KeyEvent>& events);

    Machine& machine_;
    KeyDecoder decoder_;
    ScanCodeEncoder encoder_;
    Observer observer_;
    std::function<void(const KeyEvent&)> replyHandler_;
};

}  // namespace pc
