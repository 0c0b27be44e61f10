#pragma once

#include <cstdint>
#include <string_view>

#include "console/dos_services.h"
#include "pc/far_ptr.h"

namespace nuv {

// One loaded copy of NUVR as the resident routines see it: its DOS services
// and its own segments. What another copy must find lives in machine memory
// (resident_layout.h); this only says where.
struct ResidentCopy {
    DosServices& dos;
    uint16_t psp = 0;
    uint16_t codeSegment = 0;
    uint16_t dataSegment = 0;
    uint16_t dataParagraphs = 0;

    pc::Machine& machine() { return dos.machine(); }
    pc::FarPtr data(uint16_t offset) const { return {dataSegment, offset}; }
    pc::FarPtr code(uint16_t offset) const { return {codeSegment, offset}; }
};

// Program start: the identifier as plain text, the resident flag clear, the
// own PSP and the stack top recorded, no PSP or DTA saved.
void RecordProgramStart(ResidentCopy& copy, std::string_view residentId);

// Complements every bit of the first two bytes of the identifier in the
// data segment given: a resident copy keeps them so, any other copy plain.
void InvertIdentifier(pc::Machine& machine, uint16_t dataSegment);

bool IsMarkedResident(ResidentCopy& copy);
// True while the copy's identifier in memory is the inverted form of residentId.
bool IsStillInverted(ResidentCopy& copy, std::string_view residentId);

}  // namespace nuv
