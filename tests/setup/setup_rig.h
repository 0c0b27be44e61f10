#pragma once

// NUVC on a test PC, and the form's screen as text blocks
// (support/golden_screen.h), so that a test compares whole rows with the
// form as it should be.
//
//   nuvtest::SetupRig s;                       // no NUV.CNF yet
//   s.keys().press("Down").press("Space");
//   ASSERT_TRUE(s.run().inputExhausted);      // stopped while the form waits
//   EXPECT_EQ(s.text(17, 22), "...");          // rows 17 to 22
//   EXPECT_EQ(s.attributes(17, 22, legend), "...");

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "support/golden_screen.h"
#include "support/nuv_files.h"
#include "support/pc_rig.h"

namespace nuvtest {

class SetupRig {
  public:
    // C:\NUV, where NUVC.EXE lies, exists from the start.
    explicit SetupRig(RigOptions options = {}) : rig(options) { rig.makeDirectory("C:\\NUV"); }

    // Runs C:\NUV\NUVC.EXE until it ends or the key script runs out.
    PcRig::RunResult run();
    pc::ScriptedKeyboard& keys() { return rig.keys(); }

    std::string text(int first, int last) { return ScreenText(rig.screen(), first, last); }
    std::string attributes(int first, int last, const AttributeLegend& legend) {
        return ScreenAttributes(rig.screen(), first, last, legend);
    }

    void writeConfig(const std::string& bytes) { rig.writeFile(nuvFile("NUV.CNF"), bytes); }
    std::string config() const { return rig.readFile(nuvFile("NUV.CNF")); }
    bool configExists() const { return rig.fileExists(nuvFile("NUV.CNF")); }
    void writeSettings(const nuv::Settings& settings) { writeConfig(ConfigFile(settings)); }
    // The first 89 bytes of NUV.CNF as NUVC reads them.
    nuv::Settings storedSettings() const;
    // Attribute of a cell, 1-based.
    uint8_t attribute(int row, int column) { return rig.attribute(row, column); }

    PcRig rig;
};

}  // namespace nuvtest
