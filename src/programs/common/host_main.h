#pragma once

#include <functional>

#include "pc/dos/program.h"

namespace nuv {

struct HostOptions {
    // The serial port (1 or 2) the program's configuration uses, 0 for
    // none; asked when the terminal is taken over and when the program has
    // ended, to tell the user on standard error when its device is unusable.
    std::function<int()> serialPortInUse;
};

// Runs one of the programs as a host process: a PC on the real clock, with
// drive C: as the host's "/" and the current directory taken from the
// host's, the command line as the command tail, and the program file in the
// program directory of program_home.h. --help and --version are answered
// without a machine. Returns the program's exit code. With NO_COLOR set the
// machine has a monochrome display. A port still in use when the process is
// ended from outside (a signal, a crash) gets its hang-up (see
// serial_exit.h).
int RunOnHost(pc::Program& program, const char* programFileName, int argc, const char* const* argv,
              const HostOptions& options = {});

}  // namespace nuv
