#pragma once

// The non-resident dialer's window on a whole test PC, kept inspectable: a
// program runs NUVN's real start-up and window with a directory written to
// C:\NUV\, and its Dialer stays alive after the key script runs out, so a
// test can look at the screen, the files and the table's flags together.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_record.h"
#include "config/settings.h"
#include "console/dos_services.h"
#include "dialer/dialer.h"
#include "dialer/startup.h"
#include "dialer/window.h"
#include "programs/common/program_data.h"
#include "support/pc_rig.h"

namespace nuvtest::directory {

// Distinct colours, so every attribute on screen says which slot drew it.
constexpr int kGeneral = 0x17;
constexpr int kHighlight = 0x1E;
constexpr int kEdit = 0x2F;
constexpr int kHeader = 0x30;
constexpr int kKeys = 0x1A;
constexpr int kBar = 0x4F;

constexpr std::string_view kProgramDir = "C:\\NUV\\";
constexpr std::string_view kDirectoryName = "TEST.DIR";

// A 74-character entry: initials from column 1, name from 7, comment from 34
// and the number flush with column 74.
inline std::string Entry(std::string_view initials, std::string_view name,
                         std::string_view comment = {}, std::string_view number = {}) {
    std::string entry(74, ' ');
    entry.replace(0, initials.size(), initials);
    entry.replace(6, name.size(), name);
    entry.replace(33, comment.size(), comment);
    entry.replace(74 - number.size(), number.size(), number);
    return entry;
}

inline std::string DirectoryFile(const std::vector<std::string>& entries) {
    std::string file;
    for (const std::string& entry : entries) file += entry + "\r\n";
    return file;
}

inline nuv::Settings TestSettings() {
    nuv::Settings settings;
    nuv::ApplyColorSet(settings, {kGeneral, kHighlight, kEdit, kHeader, kKeys, kBar});
    settings.ToneFreq = 800;
    settings.SysTime = 0;
    settings.DirFile = std::string(kDirectoryName);
    settings.ModemInit = " ";
    settings.AccessCode = "";
    settings.LDistCode = "";
    settings.DialCommand = "ATDT";
    settings.BaudRate = "1200";
    settings.LogType = "Both";
    return settings;
}

// Runs NUVN's start-up and window and keeps the Dialer. Enter's dialing is
// recorded instead of reaching a modem.
class InspectableDialer : public pc::Program {
  public:
    void run(const pc::ProgramContext& context) override {
        dos = std::make_unique<nuv::DosServices>(context.machine, nuv::TransferAreaOf(context));
        dialer = std::make_unique<nuv::Dialer>(nuv::NonResidentProfile(), *dos);
        dialer->window.codeSegment = context.codeSegment;
        dialer->window.modem.DialCurrentEntry = [this](nuv::Dialer& d) {
            dialled.push_back(std::string(d.table.slot(d.table.CurrentEntry)));
        };
        nuv::GroupA(*dialer);
        if (nuv::GroupB(*dialer) || !nuv::GroupC(*dialer)) return;
        nuv::RunNonResidentWindow(*dialer);
    }

    std::unique_ptr<nuv::DosServices> dos;  // outlives the dialer that uses it
    std::unique_ptr<nuv::Dialer> dialer;
    std::vector<std::string> dialled;  // the entries Enter dialled
};

class DialerWindowRig {
  public:
    explicit DialerWindowRig(const std::vector<std::string>& entries,
                             nuv::Settings settings = TestSettings()) {
        nuv::ConfigRecord record = nuv::EncodeRecord(settings);
        rig.writeFile(std::string(kProgramDir) + "NUV.CNF",
                      std::string(record.begin(), record.end()));
        rig.writeFile(std::string(kProgramDir) + std::string(kDirectoryName),
                      DirectoryFile(entries));
        // The key that ends the banner.
        rig.keys().press("Space");
    }

    pc::ScriptedKeyboard& keys() { return rig.keys(); }

    // Runs the dialer until the key script is used up.
    void run() {
        auto result = rig.run(program, std::string(kProgramDir) + "NUVN.EXE");
        ASSERT_TRUE(result.inputExhausted) << "the dialer ended before the keys ran out";
    }

    nuv::DirectoryTable& table() { return program.dialer->table; }
    nuv::Settings& settings() { return program.dialer->settings; }
    // The entry in slot 4 + k.
    std::string entry(int k) { return std::string(table().slot(nuv::kFirstEntrySlot + k)); }
    std::vector<std::string> entries() {
        std::vector<std::string> all;
        for (int s = nuv::kFirstEntrySlot; s <= table().LastSlot - 3; ++s) {
            all.emplace_back(table().slot(s));
        }
        return all;
    }
    // Index (0-based, in table order) of the current entry.
    int current() { return table().CurrentEntry - nuv::kFirstEntrySlot; }

    std::string text(int row, int column, int length) { return rig.text(row, column, length); }
    std::string modeWord() { return rig.text(15, 74, 4); }
    uint8_t attribute(int row, int column) { return rig.attribute(row, column); }
    uint8_t character(int row, int column) { return rig.character(row, column); }
    int beeps() { return static_cast<int>(rig.speaker().tones().size()); }
    std::string file(std::string_view name) {
        return rig.readFile(std::string(kProgramDir) + std::string(name));
    }
    void writeFile(std::string_view name, std::string_view bytes) {
        rig.writeFile(std::string(kProgramDir) + std::string(name), bytes);
    }

    PcRig rig;
    InspectableDialer program;
};

}  // namespace nuvtest::directory
