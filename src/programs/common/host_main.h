#pragma once

#include "pc/dos/program.h"

namespace nuv {

// Runs one of the programs as a host process: a PC on the real clock, with
// drive C: as the host's "/" and the current directory taken from the
// host's, the command line as the command tail, and the program file in the
// program directory of program_home.h. --help and --version are answered
// without a machine. Returns the program's exit code. With NO_COLOR set the
// machine has a monochrome display.
int RunOnHost(pc::Program& program, const char* programFileName, int argc, const char* const* argv);

}  // namespace nuv
