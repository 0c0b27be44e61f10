#include "dialer/dialing.h"
#include "host/serial_exit.h"
#include "programs/common/host_main.h"
#include "programs/common/nuvn_program.h"

int main(int argc, char** argv) {
    nuv::NuvnProgram program;
    // A call still up when the process is ended from outside is hung up
    // with what the dialer sends when it leaves.
    pc::serial_exit::setLeaveBytes(nuv::HangUpAndReset(),
                                   nuv::kCharacterPauseMicroseconds * pc::kMillisecond / 1000,
                                   nuv::kModemLineEnd);
    program.dialStateChanged = [](int16_t port, bool dialled) {
        pc::serial_exit::setDialled(port == 2 ? 1 : 0, dialled);
    };
    nuv::HostOptions options;
    options.serialPortInUse = [&program] { return program.modemPort(); };
    return nuv::RunOnHost(program, "NUVN.EXE", argc, argv, options);
}
