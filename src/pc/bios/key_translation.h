#pragma once

#include <cstdint>

#include "pc/key_strokes.h"

namespace pc {

// The PC/AT US keyboard layout as the BIOS translates it: for a set-1 make
// code and the shift state, the word the keyboard buffer receives
// (scan code in the high byte, character in the low byte), or 0 for none.
struct LockKeys {
    bool capsLock = false;
    bool numLock = false;
};

// The character byte that marks a grey key of the enhanced keyboard in the
// word of the extended read services.
constexpr uint8_t kGreyKeyMarker = 0xE0;

uint16_t translateKey(uint8_t makeCode, bool extended, Modifiers modifiers, LockKeys locks = {});

}  // namespace pc
