#pragma once

// NUVR on a test PC: copies of the program kept alive as a session keeps
// them, a configuration with the hot key Alt+Space, standard output on the
// text screen, and a foreground program to pop up over.
//
//   ResidentRig r;
//   r.install();                                  // NUVR goes resident
//   r.rig.keys().press("Alt+Space").press("Esc").press("q");
//   r.runForeground();                            // reads keys until "q"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "pc/text_screen.h"
#include "programs/common/nuvr_program.h"
#include "resident/kernel.h"
#include "resident/resident_dialer.h"
#include "support/nuv_files.h"
#include "support/pc_rig.h"

namespace nuvtest::resident {

constexpr uint16_t kAltSpace = 0x0839;

// Entries named "Name 01", "Name 02", ...
std::vector<std::string> NumberedEntries(int count);
nuv::Settings ResidentSettings();

struct ResidentRig {
    explicit ResidentRig(RigOptions options = {.outputOnScreen = true});

    // Declared after the rig: the copies go before the machine does.
    PcRig rig;
    std::deque<std::unique_ptr<nuv::NuvrProgram>> copies;
    int popUps = 0;
    // The screen as last seen while a window was up and waiting.
    pc::TextScreen whileUp;

    void writeConfig(const nuv::Settings& settings);
    void writeDirectory(const std::vector<std::string>& entries);

    // Runs a new copy of NUVR with the tail; its standard output is what it
    // printed.
    struct Run {
        pc::ExecResult exec;
        std::string output;
        bool inputExhausted = false;
    };
    Run nuvr(const std::string& tail = {});
    // The first copy that went resident (the one that pops up).
    nuv::NuvrProgram& resident();
    nuv::HotKeyKernel& kernel() { return resident().resident()->kernel; }
    nuv::Dialer& dialer() { return resident().resident()->dialer; }
    // Installs NUVR and checks that it stayed resident.
    void install(const std::string& tail = {});

    // Runs a program of the machine; its body gets the DOS services of its
    // own data segment.
    PcRig::RunResult runProgram(const std::function<void(nuv::DosServices&)>& body,
                                const std::string& path = "C:\\FG.EXE");
    // A foreground program that reads keys with INT 16h until "q" and
    // records every key word it got.
    std::vector<uint16_t> runForeground();
    // A resident program of the machine: `start` runs in it (with its code
    // segment, where it binds its handlers), then it keeps its PSP and code.
    void installProgram(const std::string& path,
                        const std::function<void(nuv::DosServices&, uint16_t code)>& start);
};

// INT 16h 00h until "q"; every key word read.
std::vector<uint16_t> ReadKeysUntilQ(pc::Machine& m);
// Lets `ticks` timer ticks pass, polling the BIOS tick count.
void WaitTicks(pc::Machine& m, int ticks);
// The InDOS flag raised for `ticks` timer ticks, as while DOS copies files.
void BusyDos(nuv::DosServices& dos, int ticks);

// The blocks of the memory chain a PSP owns.
int BlocksOwnedBy(pc::Dos& dos, uint16_t psp);

}  // namespace nuvtest::resident
