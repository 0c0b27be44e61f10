/*
 * Keeps the resident dialer in a member, so that it is still there when run has returned and the
 * copy stays resident. run connects both callbacks before the start-up begins; installed and
 * modemPort later read the state from the same object.
 */
#include "programs/common/nuvr_program.h"

#include "programs/common/program_data.h"
#include "resident/install.h"
#include "resident/resident_dialer.h"
#include "resident/resident_layout.h"

namespace nuv {

// The identifier and the resident copy's own fields lie behind the transfer area.
static_assert(kTransferAreaOffset + DosServices::kTransferSize <= resident_data::kResidentId);

// Defined here, where ResidentDialer is a complete type, as unique_ptr needs to delete it.
NuvrProgram::NuvrProgram() = default;
NuvrProgram::~NuvrProgram() = default;

void NuvrProgram::run(const pc::ProgramContext& context) {
    resident_ = std::make_unique<ResidentDialer>(context, TransferAreaOf(context));
    resident_->popUpObserver = observer_;
    resident_->modem.dialStateChanged = dialStateChanged;
    RunResidentStartup(*resident_);
}

bool NuvrProgram::installed() const {
    if (!resident_) return false;
    ResidentCopy& copy = resident_->copy;
    // Both tests must hold; a copy that fails either one no longer counts as resident.
    return IsMarkedResident(copy) && IsStillInverted(copy, resident_->dialer.profile.ResidentId);
}

int NuvrProgram::modemPort() const {
    if (!resident_) return 0;
    int16_t comPort = resident_->dialer.settings.ComPort;
    return comPort <= 0 ? 0 : comPort == 2 ? 2 : 1;
}

void NuvrProgram::setPopUpObserver(std::function<void(bool up)> observer) {
    observer_ = std::move(observer);
    // Before the first run the observer is only kept, and run hands it over.
    if (resident_) resident_->popUpObserver = observer_;
}

}  // namespace nuv
