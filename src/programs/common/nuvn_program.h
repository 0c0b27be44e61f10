#pragma once

#include "pc/dos/program.h"

namespace nuv {

// NUVN, the dialer that runs as an ordinary program.
class NuvnProgram : public pc::Program {
  public:
    void run(const pc::ProgramContext& context) override;
};

}  // namespace nuv
