#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace nuv {

// A key as the programs see it: the BIOS character code when it is not 0,
// otherwise the negative of the scan code.
using KeyCode = int16_t;

namespace key_code {
constexpr KeyCode kBackspace = 8;
constexpr KeyCode kTab = 9;
constexpr KeyCode kEnter = 13;
constexpr KeyCode kEsc = 27;
constexpr KeyCode kSpace = 32;
constexpr KeyCode kF1 = -59;
constexpr KeyCode kF2 = -60;
constexpr KeyCode kF3 = -61;
constexpr KeyCode kF4 = -62;
constexpr KeyCode kF5 = -63;
constexpr KeyCode kF6 = -64;
constexpr KeyCode kF7 = -65;
constexpr KeyCode kF8 = -66;
constexpr KeyCode kF9 = -67;
constexpr KeyCode kF10 = -68;
constexpr KeyCode kHome = -71;
constexpr KeyCode kUp = -72;
constexpr KeyCode kPgUp = -73;
constexpr KeyCode kLeft = -75;
constexpr KeyCode kRight = -77;
constexpr KeyCode kEnd = -79;
constexpr KeyCode kDown = -80;
constexpr KeyCode kPgDn = -81;
constexpr KeyCode kIns = -82;
constexpr KeyCode kDel = -83;
constexpr KeyCode kCtrlEnd = -117;
constexpr KeyCode kCtrlHome = -119;
constexpr KeyCode kAltR = -19;
constexpr KeyCode kAltC = -46;
}  // namespace key_code

// Y or y: the yes of a "(y/n)" question.
constexpr bool IsYes(KeyCode key) {
    return key == 'Y' || key == 'y';
}

// The KeyCode of a BIOS key word (scan code high, character low).
KeyCode KeyCodeOf(uint16_t biosWord);

// Throws away the keys typed ahead, then waits for the next key.
KeyCode GetKey(pc::Machine& machine);

// Waits for a key through the BIOS without discarding type-ahead.
KeyCode ReadKey(pc::Machine& machine);

}  // namespace nuv
