#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "host/terminal/scan_code_encoder.h"
#include "pc/far_ptr.h"
#include "pc/registers.h"
#include "pc/timed_device.h"

namespace pc {

class Machine;

// The keyboard of a machine that hosts a program on a pty. Terminal bytes
// are decoded into keys and typed on the PC keyboard as scan codes, as for
// any program; a watch on INT 09h, just above the BIOS's handler, sees
// which scan codes reached the BIOS (a resident hook may swallow some) and
// which BIOS buffer slot each stored word went to. When the machine's
// foreground program takes a word from the buffer, the exact bytes the
// terminal sent for that key become ready for the hosted program, in the
// order they were typed. A stroke goes to the keyboard controller only
// once the one before it has been handled and the BIOS buffer has room for
// its word; the rest wait here, in order, however fast they were typed.
// Bytes that make no BIOS word (mouse reports,
// bracketed pastes, replies to the program's queries, keys the BIOS
// ignores) are passed on in their place in that order; keys whose scan
// codes were swallowed (the hot key), and keys typed while a window of the
// machine's own is up, are not.
class SessionKeyboard : public TimedDevice {
  public:
    SessionKeyboard(Machine& machine, KeyDecoderOptions options);
    ~SessionKeyboard() override;
    SessionKeyboard(const SessionKeyboard&) = delete;
    SessionKeyboard& operator=(const SessionKeyboard&) = delete;

    // Hooks INT 09h with the watch, bound at `at`, in front of the vector in
    // place (the BIOS's handler, before any resident program hooks it).
    void installWatch(FarPtr at);

    void receive(std::string_view bytes);
    // While the window is up every key goes to it; on the way down, words
    // the window took from the buffer are forgotten.
    void setWindowUp(bool up);
    bool windowUp() const { return windowUp_; }
    // The foreground program took the word from this buffer slot.
    void wordTaken(uint16_t slot);
    // The bytes ready for the hosted program, in the order typed.
    std::string takeReady();
    void setKeyboardFlags(int flags) { decoder_.setKeyboardFlags(flags); }
    // Keys typed and not yet passed on, past which the terminal should not
    // be read until the machine has taken some. While the window is up,
    // only the keys still to be typed count: those waiting for a program
    // that does not read them must not keep the window's keys from it.
    static constexpr size_t kMaxBacklog = 4096;
    bool backlogged() const {
        return (windowUp_ ? waiting_ : items_.size() - dropped_) > kMaxBacklog;
    }

    void advanceTo(Nanos now) override;
    Nanos nextEventTime() const override;

  private:
    enum class State : uint8_t { Waiting, Typing, AwaitingRead, Ready, Dropped };
    struct Item {
        std::string raw;
        std::vector<uint8_t> codes;
        size_t next = 0;  // the first of codes not seen yet
        State state = State::Waiting;
        bool swallowed = false;
        bool stored = false;  // a scan code of it put a word in the BIOS buffer
        bool taken = false;   // the foreground program took that word
        bool lost = false;    // something else took it
        bool forWindow = false;
        uint16_t slot = 0;
    };

    void deliver(const std::vector<KeyEvent>& events);
    // Types the next waiting stroke when the keyboard can take it.
    void pump();
    size_t firstWaiting() const;
    bool canType() const;
    bool handled() const;
    bool bufferHasRoom() const;
    void watch(Registers& regs);
    void seen(uint8_t code, bool stored, uint16_t slot);
    void finish(Item& item);
    // Items still typing after the keyboard went quiet lost their last codes to a hook.
    void settle();
    // Words gone from the buffer that the foreground program did not take.
    void forgetTakenByOthers();
    bool slotLive(uint16_t slot) const;
    void drop(Item& item);
    // Forgets the dropped items. While the window is up the program takes
    // nothing, so no one else would: every key typed into the window would
    // stay, and the terminal would no longer be read.
    void compact();

    Machine& machine_;
    KeyDecoder decoder_;
    ScanCodeEncoder encoder_;
    std::deque<Item> items_;
    FarPtr previous_{};
    FarPtr watchAt_{};
    bool windowUp_ = false;
    bool inWatch_ = false;
    size_t waiting_ = 0;  // items in State::Waiting
    size_t dropped_ = 0;  // items in State::Dropped
    // No item before this one waits to be typed: where the search for the
    // next one starts, so that keys a program has yet to take are not
    // looked at again for every key typed behind them.
    mutable size_t typedUpTo_ = 0;
};

}  // namespace pc
