#pragma once

#include <cstdint>
#include <functional>

#include "pc/dos/program.h"

namespace nuv {

// NUVN, the dialer that runs as an ordinary program.
class NuvnProgram : public pc::Program {
  public:
    void run(const pc::ProgramContext& context) override;

    // The serial port the configuration names (1 or 2, as the modem port
    // driver picks it), 0 for none or before NUV.CNF is read.
    int modemPort() const { return modemPort_; }
    // Passed on to the modem link (see ModemLink::dialStateChanged).
    std::function<void(int16_t portNumber, bool dialled)> dialStateChanged;

  private:
    int modemPort_ = 0;
};

}  // namespace nuv
