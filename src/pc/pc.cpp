/*
 * Builds the machine first, since BIOS and DOS are constructed on it.
 */
#include "pc/pc.h"

namespace pc {

Pc::Pc(MachineBackends backends, FileSystem& files, PcConfig config)
    : machine_(backends, config.machine),
      bios_(machine_),
      dos_(machine_, files, std::move(config.dos)) {}

}  // namespace pc
