#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/terminal/key_event.h"
#include "pc/key_strokes.h"

namespace pc {

// Turns key events into the set-1 scan codes a PC keyboard sends for them.
// A stroke (what legacy terminal input reports) becomes make and break of
// the key inside makes and breaks of its Shift, Ctrl and Alt; a press,
// repeat or release (the progressive keyboard protocol) becomes the make or
// break alone, with the modifier keys following the terminal's own reports.
// Characters the US layout has no key for are typed the PC way, as Alt
// and their code-page number on the keypad.
class ScanCodeEncoder {
  public:
    std::vector<uint8_t> encode(const KeyEvent& event);
    // Breaks for every key still held (on focus loss and on the way out).
    std::vector<uint8_t> releaseAll();

  private:
    struct Target {
        std::vector<PcKey> keypadDigits;  // Alt+keypad entry when not empty
        PcKey key;
        Modifiers modifiers;
    };
    bool targetOf(const KeyEvent& event, Target& target) const;
    void press(const Target& target, bool release, std::vector<uint8_t>& out);
    void changeModifiers(Modifiers from, Modifiers to, std::vector<uint8_t>& out) const;
    Modifiers heldModifiers() const;

    std::vector<PcKey> heldModifierKeys_;
    std::map<uint32_t, PcKey> pressed_;  // terminal key number -> PC key made for it
};

// A short name for a PC key ("Esc", "F1", "A", "Grey Home", "Right Ctrl").
std::string pcKeyName(PcKey key);

}  // namespace pc
