#pragma once

// NUVN's window on a test PC: NUV.CNF and directory files in C:\NUV, the
// program run as NUVN runs it, with the dialer kept for the test to look at
// and the modem commands counted instead of sent.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_record.h"
#include "config/settings.h"
#include "dialer/dialer.h"
#include "dialer/startup.h"
#include "dialer/window.h"
#include "programs/common/program_data.h"
#include "support/pc_rig.h"

namespace nuvtest::window {

constexpr std::string_view kProgramPath = "C:\\NUV\\NUVN.EXE";
constexpr std::string_view kDirectoryPath = "C:\\NUV\\NUV.DIR";
constexpr std::string_view kLogPath = "C:\\NUV\\NUV.LOG";

// A 74-character entry: initials at 1, name at 7, comment at 34, the number
// flush with column 74.
inline std::string Entry(std::string_view initials, std::string_view name,
                         std::string_view comment = "", std::string_view number = "555-0100") {
    std::string entry(initials);
    entry.resize(6, ' ');
    entry += name;
    entry.resize(33, ' ');
    entry += comment;
    entry.resize(74 - number.size(), ' ');
    entry += number;
    return entry;
}

inline std::string DirectoryFile(const std::vector<std::string>& entries) {
    std::string file;
    for (const std::string& entry : entries) file += entry + "\r\n";
    return file;
}

// Entries named "Name 01", "Name 02", ...
inline std::vector<std::string> NumberedEntries(int count) {
    std::vector<std::string> entries;
    for (int i = 1; i <= count; ++i) {
        std::string name = "Name " + std::string(i < 10 ? "0" : "") + std::to_string(i);
        entries.push_back(Entry("NN", name, "Comment", "555-01" + std::to_string(10 + i % 90)));
    }
    return entries;
}

// The colour set, no clock, no logging, a 200 Hz beep.
inline nuv::Settings TestSettings() {
    nuv::Settings s;
    nuv::ApplyColorSet(s, nuv::kColorSet);
    s.ToneFreq = 200;
    s.SysTime = 0;
    s.LogCall = 0;
    s.DirFile = "NUV.DIR";
    s.DialCommand = "ATDT";
    s.BaudRate = "1200";
    s.LogType = "Both";
    return s;
}

// NUVN's run with the dialer kept and the modem commands counted.
class WindowProgram : public pc::Program {
  public:
    void run(const pc::ProgramContext& context) override {
        dos.emplace(context.machine, nuv::TransferAreaOf(context));
        dialer.emplace(nuv::NonResidentProfile(), *dos);
        nuv::Dialer& d = *dialer;
        d.window.codeSegment = context.codeSegment;
        d.window.modem.InitModem = [this](nuv::Dialer& in) {
            ++initModemCalls;
            if (atStartOfStay) atStartOfStay(in);
        };
        d.window.modem.DialCurrentEntry = [this](nuv::Dialer& in) {
            dialledEntries.push_back(in.table.CurrentEntry);
        };
        d.window.modem.ResetModemOnLeave = [this](nuv::Dialer&) { ++resetModemCalls; };
        nuv::GroupA(d);
        if (nuv::GroupB(d)) return;
        if (!nuv::GroupC(d)) return;
        nuv::RunNonResidentWindow(d);
        ended = true;
    }

    std::optional<nuv::DosServices> dos;
    std::optional<nuv::Dialer> dialer;
    // Runs while the stay starts, after the directory is loaded.
    std::function<void(nuv::Dialer&)> atStartOfStay;
    int initModemCalls = 0;
    int resetModemCalls = 0;
    std::vector<int> dialledEntries;
    bool ended = false;
};

struct WindowRig {
    explicit WindowRig(RigOptions options = {}) : rig(options) {}

    void writeConfig(const nuv::Settings& settings) {
        nuv::ConfigRecord record = nuv::EncodeRecord(settings);
        rig.writeFile(
            "C:\\NUV\\NUV.CNF",
            std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
    }
    void writeDirectory(const std::vector<std::string>& entries,
                        std::string_view path = kDirectoryPath) {
        rig.writeFile(path, DirectoryFile(entries));
    }
    // Settings and directory, then the program with this tail.
    PcRig::RunResult start(const std::vector<std::string>& entries, std::string tail = {},
                           const nuv::Settings& settings = TestSettings()) {
        writeConfig(settings);
        writeDirectory(entries);
        return run(std::move(tail));
    }
    PcRig::RunResult run(std::string tail = {}) {
        return rig.run(program, std::string(kProgramPath), tail);
    }

    pc::ScriptedKeyboard& keys() { return rig.keys(); }
    nuv::Dialer& dialer() { return *program.dialer; }
    int beeps() {
        int count = 0;
        for (const auto& tone : rig.speaker().tones()) count += tone.hertz > 0 ? 1 : 0;
        return count;
    }
    // Rows 15 to 25 as the display shows them.
    std::vector<uint16_t> window() {
        pc::TextScreen screen = rig.screen();
        return {screen.cells.begin() + 14 * 80, screen.cells.end()};
    }

    PcRig rig;
    WindowProgram program;
};

}  // namespace nuvtest::window
