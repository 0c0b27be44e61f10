#include "programs/common/host_main.h"

#include <cstdlib>
#include <string>

#include "pc/backends/host_serial_ports.h"
#include "pc/backends/output.h"
#include "pc/backends/speaker.h"
#include "pc/clock.h"
#include "pc/event_loop.h"
#include "pc/host_program.h"
#include "pc/pc.h"

namespace nuv {

int RunOnHost(pc::Program& program, const char* programFileName, int argc,
              const char* const* argv) {
    pc::RealClock clock;
    pc::PollEventLoop events(clock);
    pc::SilentSpeaker speaker;
    pc::StdoutSink standardOutput;

    pc::PcConfig config;
    // NO_COLOR asks for a machine with a monochrome display.
    if (const char* noColor = std::getenv("NO_COLOR"); noColor && *noColor) {
        config.machine.adapter = pc::AdapterKind::VgaMonoPort;
    }
    config.dos.fileSystemRoot = "/";
    config.dos.currentDirectory = "";  // the host's current directory

    // The terminal console (screen renderer, key input, speaker) attaches here.
    pc::Pc machine({clock, events, speaker, standardOutput}, config);
    pc::HostSerialPorts serialPorts(machine.machine(), events);

    std::string programPath = pc::dosProgramPath(programFileName, config.dos.fileSystemRoot);
    if (programPath.empty()) programPath = programFileName;
    std::string tail = pc::commandTailFromArguments(argc, argv);
    pc::ExecResult result = machine.exec(program, programPath, tail);
    return result.exitCode;
}

}  // namespace nuv
