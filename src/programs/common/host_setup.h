#pragma once

#include <optional>
#include <string>

#include "host/terminal/terminal_capabilities.h"
#include "pc/pc.h"
#include "programs/common/program_home.h"

namespace nuv {

// What both host mains (the plain one and nuvr's session) do alike before
// and after their machine runs.

// "NUVN.EXE" as the user types it: "nuvn".
std::string HostProgramName(const char* programFileName);

// The host's own messages go to standard error, a line each; standard
// output carries only the programs' texts.
void PrintHostMessage(const std::string& text);

// --help or --version answered on standard output: the exit code when one
// of them was given, else nothing and the program runs.
std::optional<int> AnswerHostOption(const std::string& name, int argc, const char* const* argv);

// The PC a host program runs on: drive C: is the host's "/" with the host's
// current directory, a program directory whose host path DOS names cannot
// spell is a drive of its own, and a terminal without colour, or NO_COLOR,
// gives it a monochrome display. Its text screen stays 80 by 25, the mode
// the programs know.
pc::PcConfig HostPcConfig(const pc::ProgramHome& home, const pc::TerminalCapabilities& terminal);

// The description of the user's terminal (TERM), read once for everything
// that asks about it: reading terminfo and the locale takes a while.
pc::TerminalCapabilities UserTerminal();

// Before the terminal is taken over: whether it can show the window. One
// that cannot address the cursor cannot, as curses programs refuse it (the
// user is told why); one terminfo does not know is drawn as an xterm, and
// the user is told so once.
bool CheckTerminalType(const std::string& name, const pc::TerminalCapabilities& caps);

// The DOS path of the program file in its program directory, on the drive
// HostPcConfig gives that directory.
std::string HostProgramPath(const char* programFileName, const pc::ProgramHome& home);

// Said when a dialer found no NUV.CNF in its program directory.
std::string NoConfigMessage(const std::string& name, const pc::ProgramHome& home);

}  // namespace nuv
