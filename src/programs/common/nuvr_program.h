#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "pc/dos/program.h"

namespace nuv {

struct ResidentDialer;

// NUVR, the resident dialer. A copy that stays resident keeps its state and
// its interrupt handlers in this object: it must outlive the machine's use
// of them, that is, live as long as the machine.
class NuvrProgram : public pc::Program {
  public:
    NuvrProgram();
    ~NuvrProgram() override;

    void run(const pc::ProgramContext& context) override;

    // True while this copy is resident: it went resident and no later copy
    // has removed it.
    bool installed() const;
    // Told true when the pop-up window is about to cover the interrupted
    // program's screen, false once its rows are back in video memory.
    void setPopUpObserver(std::function<void(bool up)> observer);

    ResidentDialer* resident() { return resident_.get(); }
    // The COM port the copy's configuration names for the modem (1 or 2),
    // 0 for none or before it has read its configuration.
    int modemPort() const;

    // Passed on to the copy's modem link (see ModemLink::dialStateChanged).
    std::function<void(int16_t portNumber, bool dialled)> dialStateChanged;

  private:
    std::unique_ptr<ResidentDialer> resident_;
    std::function<void(bool)> observer_;
};

}  // namespace nuv
