/*
 * Runs the real program with recorders in place of its modem operations, and reads its table and
 * window back for the test. The callbacks write into the program object itself, so its counts and
 * dial lists add up over several runs.
 */
#include "support/nuvn_window.h"


namespace nuvtest {

void NuvnWindowProgram::run(const pc::ProgramContext& context) {
    // Cleared first because running out of keys throws past the last line of this method, and the
    // flag must then read false.
    ended = false;
    nuv::NuvnProgram::run(context);
    ended = dialer() && dialer()->window.leave != nuv::LeaveKey::None;
}

void NuvnWindowProgram::plugModem(nuv::Dialer& d, nuv::ModemLink&) {
    d.window.modem.InitModem = [this](nuv::Dialer& in) {
        ++initModemCalls;
        if (atStartOfStay) atStartOfStay(in);
    };
    d.window.modem.DialCurrentEntry = [this](nuv::Dialer& in) {
        dialledSlots.push_back(in.table.CurrentEntry);
        dialledEntries.emplace_back(in.table.slot(in.table.CurrentEntry));
    };
    d.window.modem.ResetModemOnLeave = [this](nuv::Dialer&) { ++resetModemCalls; };
}

void NuvnWindowRig::writeConfig(const nuv::Settings& settings) {
    writeFile("NUV.CNF", ConfigFile(settings));
}

void NuvnWindowRig::writeDirectory(const std::vector<std::string>& entries, std::string_view name) {
    writeFile(name, DirectoryFile(entries));
}

PcRig::RunResult NuvnWindowRig::run(const std::string& tail) {
    return rig.run(program, kNuvnPath, tail);
}

std::string NuvnWindowRig::entry(int k) {
    return std::string(table().slot(nuv::kFirstEntrySlot + k));
}

std::vector<std::string> NuvnWindowRig::entries() {
    std::vector<std::string> all;
    // The three highest slots are left out: with LastSlot at 10, slots 4 to 7 are read.
    for (int s = nuv::kFirstEntrySlot; s <= table().LastSlot - 3; ++s) {
        all.emplace_back(table().slot(s));
    }
    return all;
}

std::vector<uint16_t> NuvnWindowRig::window() {
    pc::TextScreen screen = rig.screen();
    // Row 15 starts at cell 14 * 80 = 1120, which holds only for an 80-column screen.
    return {screen.cells.begin() + 14 * 80, screen.cells.end()};
}

}  // namespace nuvtest
