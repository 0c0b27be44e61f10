#pragma once

#include "pc/machine.h"

namespace nuv {

// NUVC's refusal sound: 500 Hz for two clock ticks, whatever ToneFreq says.
void BeepTone(pc::Machine& machine);

}  // namespace nuv
