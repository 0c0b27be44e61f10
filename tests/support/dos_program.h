#pragma once

// Runs test code inside a loaded program on a test PC, with the DOS
// services a program of the system builds over its data segment.
//
//   nuvtest::runWithDos(rig, [&](nuv::DosServices& dos) { ... });

#include <functional>
#include <string>

#include "console/dos_services.h"
#include "programs/common/program_data.h"
#include "support/nuv_files.h"
#include "support/pc_rig.h"

namespace nuvtest {

inline PcRig::RunResult runWithDos(PcRig& rig, const std::function<void(nuv::DosServices&)>& body,
                                   const std::string& commandTail = {},
                                   const std::string& programPath = kNuvnPath) {
    LambdaProgram program([&](const pc::ProgramContext& context) {
        nuv::DosServices dos(context.machine, nuv::TransferAreaOf(context));
        body(dos);
    });
    return rig.run(program, programPath, commandTail);
}

}  // namespace nuvtest
