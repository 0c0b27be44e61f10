#pragma once

#include <cstdint>
#include <functional>

#include "console/dos_services.h"
#include "dialer/dialer.h"
#include "dialer/dialing.h"
#include "pc/dos/program.h"
#include "resident/kernel.h"
#include "resident/resident_copy.h"

namespace nuv {

// Everything one copy of NUVR owns for its resident life: the dialer, its
// modem link, its place in memory and its hot-key kernel.
struct ResidentDialer {
    // transferArea: where in its data segment the copy passes names and
    // buffers to DOS.
    ResidentDialer(const pc::ProgramContext& context, pc::FarPtr transferArea);
    ResidentDialer(const ResidentDialer&) = delete;
    ResidentDialer& operator=(const ResidentDialer&) = delete;

    DosServices dos;
    Dialer dialer;
    ModemLink modem;
    ResidentCopy copy;
    HotKeyKernel kernel;

    int16_t FirstPopUp = -1;     // until the window is built at the first pop-up
    ScreenBuffer WindowImage{};  // rows 15 to 25 between pop-ups; first the banner

    // Told true when the window is about to be shown over the interrupted
    // program, false once its rows are back (see PopUpStay).
    std::function<void(bool up)> popUpObserver;
};

// The start-up of NUVR: resident copy check and /U, syntax text,
// configuration, banner, directory, hot key and keep-process. Returns only
// when the program ends without staying resident.
void RunResidentStartup(ResidentDialer& resident);

// Where the kernel continues after each accepted hot key: the window over
// the interrupted program, the browse loop, and back through PopDown.
void PopUpStay(ResidentDialer& resident);

// The messages of NUVR's start-up about a resident copy.
constexpr const char* kUnloadedMessage = "NUVr Unloaded";
constexpr const char* kUnableToUnloadMessage = "Unable to Unload NUVr";
constexpr const char* kNotResidentMessage = "NUVr is Not Resident";
constexpr const char* kAlreadyLoadedMessage = "NUVr Already Loaded";

}  // namespace nuv
