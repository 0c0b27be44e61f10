#pragma once

#include "pc/dos/program.h"

namespace nuv {

// NUVR, the resident dialer.
class NuvrProgram : public pc::Program {
  public:
    void run(const pc::ProgramContext& context) override;
};

// What NUVR prints once it has read its files, while it cannot stay resident.
constexpr const char* kResidentNotAvailable = "NUVr: resident operation is not available yet";

}  // namespace nuv
