#pragma once

#include <cstdint>

namespace pc {

// The PC/AT US keyboard layout as the BIOS translates it: for a set-1 make
// code and the shift state, the word the keyboard buffer receives
// (scan code in the high byte, character in the low byte), or 0 for none.
struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool capsLock = false;
    bool numLock = false;
};

uint16_t translateKey(uint8_t makeCode, bool extended, KeyModifiers modifiers);

}  // namespace pc
