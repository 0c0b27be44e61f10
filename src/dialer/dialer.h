#pragma once

#include <cstdint>
#include <string>

#include "config/settings.h"
#include "console/dos_services.h"
#include "console/pick_list.h"
#include "console/screen.h"
#include "dialer/dialer_profile.h"
#include "dialer/window_state.h"
#include "entries/directory_table.h"

namespace nuv {

// Values worked out at start-up and kept for the whole run (NUVR: for the
// whole residency). The system's own variables keep their spelling
// (BlackWhite, ToggleTime, ProgramDir, LogPath); the rest are ours.
struct StartupValues {
    std::string commandTail;  // leading blanks and tabs removed, a-z upper-cased
    int16_t BlackWhite = 0;   // -1 when the tail holds /B
    int16_t ToggleTime = 0;   // -1 when the tail holds /T
    std::string namePart;     // the tail up to its first "/"
    bool nameGiven = false;   // namePart holds more than blanks and NULs
    std::string ProgramDir;   // program path up to and including its last "\"
    std::string configPath;   // ProgramDir + "NUV.CNF"
    std::string LogPath;      // ProgramDir + "NUV.LOG"
};

// Everything one loaded copy of a dialer owns. Two copies of a program are
// two Dialer objects; nothing of a dialer lives in globals.
//
// The DOS services belong to the program object that runs this copy and
// outlive it; everything else is owned here.
struct Dialer {
    Dialer(const DialerProfile& profile, DosServices& dos)
        : profile(profile), dos(dos), table(profile.slotCount) {}
    Dialer(const Dialer&) = delete;
    Dialer& operator=(const Dialer&) = delete;

    const DialerProfile& profile;
    DosServices& dos;
    Settings settings;
    StartupValues startup;
    DirectoryTable table;

    // The window's state and its console objects.
    Screen screen{dos.machine()};
    ListPicker picker{screen};
    WindowState window;
};

}  // namespace nuv
