#pragma once

#include "pc/dos/program.h"

namespace nuv {

// NUVC, the configuration program.
class NuvcProgram : public pc::Program {
  public:
    void run(const pc::ProgramContext& context) override;
};

}  // namespace nuv
