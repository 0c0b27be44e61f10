#pragma once

// A bare test machine: the chips and their BIOS on a virtual clock, with a
// recording speaker and captured standard output, but no DOS and no keys.
// A rig for one device derives from it and adds that device's backends.
//
//   struct UartRig : nuvtest::BiosMachine {
//       pc::RecordingSerialLine line{clock};
//       pc::ComPort com1{machine, 1, line};
//   };

#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "support/virtual_backends.h"

namespace nuvtest {

struct BiosMachine : VirtualBackends {
    explicit BiosMachine(pc::MachineConfig config = {}) : machine(machineBackends(), config) {}
    explicit BiosMachine(pc::WallTime start, pc::MachineConfig config = {})
        : VirtualBackends(start), machine(machineBackends(), config) {}

    pc::Machine machine;
    pc::Bios bios{machine};
};

}  // namespace nuvtest
