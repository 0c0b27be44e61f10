#pragma once

#include <string>

#include "host/session/emulated_screen.h"
#include "host/session/terminal_modes.h"

namespace pc {

// What puts the terminal back the way a hosted program left it after
// something else has drawn on it: its modes, pen and cursor.
std::string restoreTailFor(const EmulatedScreen& screen, const TerminalModes& modes);

// The whole screen painted again from the emulated screen's cells (the
// screen it shows, normal or alternate), then the program's modes, pen and
// cursor.
std::string repaintWhole(const EmulatedScreen& screen, const TerminalModes& modes);

}  // namespace pc
