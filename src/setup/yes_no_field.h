#pragma once

#include <cstdint>

#include "setup/setup.h"

namespace nuv {

// "Y" only for a flag of exactly -1.
char YesNoText(int16_t flag);

// Space toggles the flag until Enter, Down, Up, F2 or Esc, which is left in
// setup.lastKey.
void EditYesNo(Setup& setup, int16_t& flag, int row, int column);

}  // namespace nuv
