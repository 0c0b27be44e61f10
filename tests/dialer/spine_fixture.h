#pragma once

// Runs test code inside a loaded program on a test PC, with the DOS
// services a program of the system builds over its data segment.

#include <functional>
#include <string>

#include "console/dos_services.h"
#include "support/pc_rig.h"

namespace nuvtest::spine {

constexpr const char* kProgramDir = "C:\\NUV\\";
constexpr const char* kNuvnPath = "C:\\NUV\\NUVN.EXE";
constexpr const char* kNuvrPath = "C:\\NUV\\NUVR.EXE";
constexpr const char* kNuvcPath = "C:\\NUV\\NUVC.EXE";

inline std::string nuvFile(const std::string& name) {
    return std::string(kProgramDir) + name;
}

inline nuvtest::PcRig::RunResult runWithDos(PcRig& rig, std::function<void(nuv::DosServices&)> body,
                                            const std::string& commandTail = {},
                                            const std::string& programPath = kNuvnPath) {
    LambdaProgram program([&](const pc::ProgramContext& context) {
        nuv::DosServices dos(context.machine, {context.dataSegment, 0});
        body(dos);
    });
    return rig.run(program, programPath, commandTail);
}

}  // namespace nuvtest::spine
