#include "programs/common/nuvr_program.h"

#include <string>

#include "dialer/dialer.h"
#include "dialer/startup.h"
#include "programs/common/program_data.h"

namespace nuv {

void NuvrProgram::run(const pc::ProgramContext& context) {
    DosServices dos(context.machine, TransferAreaOf(context));
    Dialer dialer(ResidentProfile(), dos);
    GroupA(dialer);
    if (GroupB(dialer)) return;
    if (!GroupC(dialer)) return;
    GroupD(dialer);
    dos.writeStandardOutput(std::string(kResidentNotAvailable) + "\r\n");
}

}  // namespace nuv
