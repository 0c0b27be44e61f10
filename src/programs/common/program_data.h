#pragma once

#include "console/dos_services.h"
#include "pc/dos/program.h"

namespace nuv {

// How a program uses its data segment: the DOS transfer area (names and
// buffers handed to INT 21h) sits at its start.
constexpr uint16_t kTransferAreaOffset = 0x0000;

inline pc::FarPtr TransferAreaOf(const pc::ProgramContext& context) {
    return {context.dataSegment, kTransferAreaOffset};
}

}  // namespace nuv
