#include "programs/common/nuvn_program.h"

#include "dialer/dialer.h"
#include "dialer/dialing.h"
#include "dialer/startup.h"
#include "dialer/window.h"
#include "programs/common/program_data.h"

namespace nuv {

void NuvnProgram::run(const pc::ProgramContext& context) {
    DosServices dos(context.machine, TransferAreaOf(context));
    Dialer dialer(NonResidentProfile(), dos);
    dialer.window.codeSegment = context.codeSegment;
    GroupA(dialer);
    if (GroupB(dialer)) return;
    if (!GroupC(dialer)) return;
    int16_t comPort = dialer.settings.ComPort;
    modemPort_ = comPort <= 0 ? 0 : comPort == 2 ? 2 : 1;
    ModemLink modem(dos, context.codeSegment);
    modem.dialStateChanged = dialStateChanged;
    PlugModemCommands(dialer, modem);
    RunNonResidentWindow(dialer);
}

}  // namespace nuv
