#pragma once

#include "console/keyboard.h"
#include "dialer/window_state.h"

namespace nuv {

struct Dialer;

// Reads and dispatches keys until the user leaves with Esc or F10. NUVN asks
// "Exit to DOS (y/n) ?" on Esc; NUVR leaves on either key at once.
LeaveKey RunBrowseLoop(Dialer& dialer);
// Acts on one key as the browse loop does (without the KeySave copy).
void DispatchBrowseKey(Dialer& dialer, KeyCode key);

}  // namespace nuv
