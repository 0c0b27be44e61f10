/*
 * Runs the dialer once: GroupB returning true or GroupC returning false ends the run before the
 * modem link is made; otherwise the window runs with the modem plugged in.
 */
#include "programs/common/nuvn_program.h"

#include "dialer/dialing.h"
#include "dialer/startup.h"
#include "dialer/window.h"
#include "programs/common/program_data.h"

namespace nuv {

void NuvnProgram::run(const pc::ProgramContext& context) {
    // The old dialer uses the old services, so it must go before emplace replaces them.
    dialer_.reset();
    DosServices& dos = dos_.emplace(context.machine, TransferAreaOf(context));
    Dialer& dialer = dialer_.emplace(NonResidentProfile(), dos);
    dialer.window.codeSegment = context.codeSegment;
    GroupA(dialer);
    if (GroupB(dialer)) return;
    if (!GroupC(dialer)) return;
    int16_t comPort = dialer.settings.ComPort;
    // 0 and below mean none, 2 stays 2, and anything else, 3 for example, becomes 1.
    modemPort_ = comPort <= 0 ? 0 : comPort == 2 ? 2 : 1;
    ModemLink modem(dos, context.codeSegment);
    modem.dialStateChanged = dialStateChanged;
    // The commands reach the modem link only while it exists.
    struct Unplug {
        ModemCommands& commands;
        // Declared after modem, so it runs before the link is destroyed; dialer_ lives on after
        // run.
        ~Unplug() { commands = {}; }
    } unplug{dialer.window.modem};
    plugModem(dialer, modem);
    RunNonResidentWindow(dialer);
}

void NuvnProgram::plugModem(Dialer& dialer, ModemLink& modem) {
    PlugModemCommands(dialer, modem);
}

}  // namespace nuv
