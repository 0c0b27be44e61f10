#pragma once

#include "pc/dos/program.h"

namespace nuv {

// NUVC, the configuration program.
class NuvcProgram : public pc::Program {
  public:
    void run(const pc::ProgramContext& context) override;
};

// What NUVC prints once it has its record, while it has no form.
constexpr const char* kSetupFormNotAvailable = "NUVc: the configuration form is not available yet";

}  // namespace nuv
