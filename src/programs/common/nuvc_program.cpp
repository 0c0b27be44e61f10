/*
 * Runs the configuration editor on a Setup built over the program's DOS services, both lasting
 * only for that run.
 */
#include "programs/common/nuvc_program.h"

#include "programs/common/program_data.h"
#include "setup/configuration_editor.h"

namespace nuv {

void NuvcProgram::run(const pc::ProgramContext& context) {
    DosServices dos(context.machine, TransferAreaOf(context));
    Setup setup(dos, context.codeSegment, context.dataSegment);
    RunConfigurationEditor(setup);
}

}  // namespace nuv
