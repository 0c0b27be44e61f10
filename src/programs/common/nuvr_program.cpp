#include "programs/common/nuvr_program.h"

#include "resident/install.h"
#include "resident/resident_dialer.h"

namespace nuv {

NuvrProgram::NuvrProgram() = default;
NuvrProgram::~NuvrProgram() = default;

void NuvrProgram::run(const pc::ProgramContext& context) {
    resident_ = std::make_unique<ResidentDialer>(context);
    resident_->popUpObserver = observer_;
    RunResidentStartup(*resident_);
}

bool NuvrProgram::installed() const {
    if (!resident_) return false;
    ResidentCopy& copy = resident_->copy;
    return IsMarkedResident(copy) && IsStillInverted(copy, resident_->dialer.profile.ResidentId);
}

void NuvrProgram::setPopUpObserver(std::function<void(bool up)> observer) {
    observer_ = std::move(observer);
    if (resident_) resident_->popUpObserver = observer_;
}

}  // namespace nuv
