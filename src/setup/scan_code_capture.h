#pragma once

#include <cstdint>

#include "setup/setup.h"

namespace nuv {

// Takes the next key press straight from the keyboard: a handler of its own
// on INT 09h reads port 60h into the mailbox, acknowledges the keyboard and
// ends the interrupt without passing the key on, so the BIOS neither buffers
// a character nor changes its shift state. Releases (80h to FFh) and the E0h
// prefix are overwritten by the next code. The old vector is back on return.
//
// A terminal sends a whole combination at once (Alt+Space: 38h 39h B9h B8h,
// a fraction of a millisecond apart), so the handler masks IRQ 1 at the
// interrupt controller once it has a press: the next code waits in the
// keyboard controller, not in the BIOS, until the next capture unmasks it
// or ReleaseKeyboard is called.
uint8_t ScanCodeCapture(Setup& setup);

// Lets the keyboard interrupt through again after the last capture.
void ReleaseKeyboard(Setup& setup);

}  // namespace nuv
