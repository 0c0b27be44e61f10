#pragma once

// NUVN's start-up and window on a test PC, kept inspectable: the real
// NuvnProgram runs, with the modem operations recorded instead of reaching a
// modem; its Dialer stays alive after the key script runs out, so that a
// test can look at the screen, the files and the table together.
//
//   nuvtest::NuvnWindowRig w;
//   w.writeConfig(nuvtest::ColourSetSettings());
//   w.writeDirectory({nuvtest::Entry("JS", "Smith", "", "555-0100")});
//   w.keys().press("Space").press("Enter");
//   ASSERT_TRUE(w.run().inputExhausted);
//   EXPECT_EQ(w.program.dialledSlots, std::vector<int>{4});

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "console/dos_services.h"
#include "dialer/dialer.h"
#include "programs/common/nuvn_program.h"
#include "support/nuv_files.h"
#include "support/pc_rig.h"

namespace nuvtest {

class NuvnWindowProgram : public nuv::NuvnProgram {
  public:
    void run(const pc::ProgramContext& context) override;

    // Runs while the stay starts, after the directory is loaded.
    std::function<void(nuv::Dialer&)> atStartOfStay;
    int initModemCalls = 0;
    int resetModemCalls = 0;
    // What each dial was for: the current entry's slot and its text.
    std::vector<int> dialledSlots;
    std::vector<std::string> dialledEntries;
    bool ended = false;  // the window was left and the program came to its end

  protected:
    void plugModem(nuv::Dialer& dialer, nuv::ModemLink& modem) override;
};

class NuvnWindowRig {
  public:
    explicit NuvnWindowRig(RigOptions options = {}) : rig(options) {}

    void writeConfig(const nuv::Settings& settings);
    // A directory file in C:\NUV.
    void writeDirectory(const std::vector<std::string>& entries, std::string_view name = "NUV.DIR");
    // Runs C:\NUV\NUVN.EXE with this command tail.
    PcRig::RunResult run(const std::string& tail = {});

    pc::ScriptedKeyboard& keys() { return rig.keys(); }
    nuv::Dialer& dialer() { return *program.dialer(); }
    nuv::DirectoryTable& table() { return dialer().table; }
    nuv::Settings& settings() { return dialer().settings; }
    // The entry in slot 4 + k.
    std::string entry(int k);
    // The entries in table order.
    std::vector<std::string> entries();
    // Index (0-based, in table order) of the current entry.
    int current() { return table().CurrentEntry - nuv::kFirstEntrySlot; }

    std::string text(int row, int column, int length) { return rig.text(row, column, length); }
    uint8_t attribute(int row, int column) { return rig.attribute(row, column); }
    uint8_t character(int row, int column) { return rig.character(row, column); }
    // The mode word at the right of the title row ("View", "Edit", ...).
    std::string modeWord() { return rig.text(15, 74, 4); }
    // Rows 15 to 25 as the display shows them.
    std::vector<uint16_t> window();
    int beeps() { return static_cast<int>(rig.speaker().tones().size()); }

    // Files in C:\NUV.
    std::string file(std::string_view name) { return rig.readFile(nuvFile(name)); }
    void writeFile(std::string_view name, std::string_view bytes) {
        rig.writeFile(nuvFile(name), bytes);
    }

    PcRig rig;
    NuvnWindowProgram program;
};

}  // namespace nuvtest
