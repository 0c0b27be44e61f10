#pragma once

#include <string>

#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/file_system.h"
#include "pc/machine.h"

namespace pc {

struct PcConfig {
    MachineConfig machine;
    DosConfig dos;
};

// A whole PC: the machine, its ROM BIOS and DOS, booted on construction.
// DOS works on `files` (the host's own file system, or a test's).
class Pc {
  public:
    Pc(MachineBackends backends, FileSystem& files, PcConfig config = {});
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    Machine& machine() { return machine_; }
    Bios& bios() { return bios_; }
    Dos& dos() { return dos_; }

    // Loads and runs a program (Dos::exec).
    ExecResult exec(Program& program, const std::string& dosProgramPath,
                    const std::string& commandTail = {}, ExecOptions options = {}) {
        return dos_.exec(program, dosProgramPath, commandTail, options);
    }

  private:
    Machine machine_;
    Bios bios_;
    Dos dos_;
};

}  // namespace pc
