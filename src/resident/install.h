#pragma once

#include <cstdint>
#include <string_view>

#include "resident/resident_copy.h"

namespace nuv {

// The data segment of a resident copy of this build below this copy's own
// data segment, or 0 when there is none.
uint16_t IsResident(ResidentCopy& copy, std::string_view residentId);

// Marks the copy resident and ends it with DOS keep-process, keeping its PSP
// up to the end of its stack; the blocks it allocated stay its own.
[[noreturn]] void GoResident(ResidentCopy& copy, std::string_view residentId);

// Takes the resident copy whose data segment is given apart: its vectors,
// keyboard first, as long as each still points at its handler, then every
// memory block its PSP owns. Returns -1 when it is gone, 0 when a vector was
// taken over by a later program or a block could not be freed.
int16_t UnloadResident(ResidentCopy& copy, uint16_t& residentSegment, std::string_view residentId);

}  // namespace nuv
