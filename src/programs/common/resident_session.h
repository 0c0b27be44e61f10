#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pc/dos/program.h"

namespace nuv {

// Makes a new copy of the resident program. The copy tells `popUp` true
// when its window is about to cover the screen and false once the screen
// is back in video memory.
using ResidentProgramFactory =
    std::function<std::unique_ptr<pc::Program>(std::function<void(bool up)> popUp)>;

// Runs the resident program the way it can be resident on Linux: in a
// session that hosts the user's shell.
//
// Inside a session (NUV_SESSION names its socket) the command tail goes to
// that session, which runs a new copy of the program in its machine; what
// the copy prints comes out here, with its exit code. Otherwise this run
// boots a session: the program starts in a machine of its own on this
// terminal and, once it has gone resident, the user's shell ($SHELL, else
// /bin/sh) runs on a pty under it, its output passed to the terminal and
// mirrored in the machine's text video memory, its keys typed on the
// machine's keyboard. The session ends when the shell ends. A run that does
// not go resident (a message, the syntax text) just prints and ends.
// `modemPort` tells which COM port the resident copy uses for the modem (0
// for none): why its device cannot be used is said under the banner and
// again on standard error once the terminal is given back.
int RunResident(const ResidentProgramFactory& makeProgram, const char* programFileName, int argc,
                const char* const* argv, std::function<int()> modemPort = {});

}  // namespace nuv
