#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "console/dos_services.h"
#include "dialer/dialer.h"
#include "pc/dos/program.h"

namespace nuv {

struct ModemLink;

// NUVN, the dialer that runs as an ordinary program.
class NuvnProgram : public pc::Program {
  public:
    void run(const pc::ProgramContext& context) override;

    // The serial port the configuration names (1 or 2, as the modem port
    // driver picks it), 0 for none or before NUV.CNF is read.
    int modemPort() const { return modemPort_; }
    // Passed on to the modem link (see ModemLink::dialStateChanged).
    std::function<void(int16_t portNumber, bool dialled)> dialStateChanged;

    // This copy's dialer: made at start-up and kept after the program has
    // ended (until it runs again), so that what it left can be looked at.
    Dialer* dialer() { return dialer_ ? &*dialer_ : nullptr; }

  protected:
    // Puts the modem into the window: the modem link on the configured port.
    virtual void plugModem(Dialer& dialer, ModemLink& modem);

  private:
    int modemPort_ = 0;
    std::optional<DosServices> dos_;  // outlives the dialer that uses it
    std::optional<Dialer> dialer_;
};

}  // namespace nuv
