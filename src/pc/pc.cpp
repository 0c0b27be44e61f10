#include "pc/pc.h"

namespace pc {

Pc::Pc(MachineBackends backends, PcConfig config, FileSystem* files)
    : machine_(backends, config.machine),
      bios_(machine_),
      dos_(machine_, files ? *files : hostFiles_, std::move(config.dos)) {}

}  // namespace pc
