#pragma once

#include <cstdint>

#include "dialer/window_state.h"

namespace nuv {

struct Dialer;

// Where in the program's code segment the clock's user-tick handler lives.
constexpr uint16_t kClockTickHandlerOffset = 0x0040;
constexpr uint8_t kUserTickVector = 0x1C;
constexpr int kClockTicksPerStep = 18;

// The title-bar clock. switchValue 1 starts it at (row, column) with the
// attribute: the time is read from DOS, shown at once and stepped one second
// every 18 timer ticks from the user tick (INT 1Ch), whose vector is borrowed
// only while the clock runs. 0 stops it and gives the vector back; the last
// time shown stays on screen. Any other value does nothing.
void SetClock(Dialer& dialer, int row, int column, int attribute, int switchValue);

// The 11 characters of the clock for a time of day: "hh:mm:ss am".
void FormatClockText(ClockState& clock);
// One timer tick: every 18th adds a second and writes the clock.
void ClockTick(Dialer& dialer);

}  // namespace nuv
