#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace nuv {

// A square wave on the speaker for duration clock ticks; below 37 Hz there
// is no tone and no wait.
void Sound(pc::Machine& machine, uint16_t frequency, int16_t duration);

// Waits for |count| changes of the BIOS tick count.
void WaitTicks(pc::Machine& machine, int16_t count);

// Waits about us microseconds on timer channel 2; above 27500 returns at once.
// Leaves channel 0 at the standard 18.2 Hz and the channel 2 gate on.
void WaitMicroseconds(pc::Machine& machine, uint16_t us);

}  // namespace nuv
