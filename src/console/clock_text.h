#pragma once

#include <string>

#include "console/dos_services.h"
#include "pc/machine.h"

namespace nuv {

// The DOS date as "MM-DD-YYYY".
std::string DateText(DosServices& dos);

// The time of day from the BIOS tick count as "HH:MM:SS".
std::string TimeText(pc::Machine& machine);

}  // namespace nuv
