#include <gtest/gtest.h>

#include "pc/bios/bios_data_area.h"
#include "resident/resident_rig.h"

namespace nuvtest::resident {
namespace {

constexpr char kVertical = '\xB3';
constexpr char kHorizontal = '\xC4';
constexpr char kMiddleDot = '\xFA';

// Where the cursor is when NUVR starts: row (1-based) by INT 10h.
void PutCursorAt(ResidentRig& r, int row) {
    r.runProgram([&](nuv::DosServices& dos) {
        pc::Registers regs;
        regs.setAh(0x02);
        regs.setDh(static_cast<uint8_t>(row - 1));
        regs.setDl(0);
        dos.machine().interrupt(0x10, regs);
    });
}

TEST(ResidentStay, BannerIsPaintedWhereItLandedAndBecomesTheFirstWindow) {
    struct Case {
        int cursorRow;
        int titleRow;  // where the banner's title ends up
    };
    for (Case c : {Case{1, 1}, Case{6, 6}, Case{20, 15}}) {
        SCOPED_TRACE(c.cursorRow);
        ResidentRig r;
        PutCursorAt(r, c.cursorRow);
        r.install();
        const nuv::Settings& s = r.dialer().settings;
        int t = c.titleRow;
        EXPECT_EQ(r.rig.text(t, 1, 12), std::string("   NUVr   ") + kVertical + " ");
        EXPECT_EQ(r.rig.attribute(t, 1), s.ColorHeader & 0xFF);
        EXPECT_EQ(r.rig.attribute(t, 4), 15);
        EXPECT_EQ(r.rig.attribute(t, 80), s.ColorHeader & 0xFF);
        EXPECT_EQ(r.rig.character(t + 1, 1), 0xDA);
        EXPECT_EQ(r.rig.attribute(t + 1, 4), s.ColorGeneral & 0xFF);
        EXPECT_EQ(r.rig.character(t + 9, 80), 0xD9);
        EXPECT_EQ(r.rig.attribute(t + 9, 80), s.ColorGeneral & 0xFF);
        EXPECT_EQ(r.rig.screen().cursorRow + 1, t + 10);
        EXPECT_FALSE(r.rig.screen().cursorHidden());

        r.rig.keys().press("Alt+Space").press("Esc").press("q");
        r.runForeground();
        ASSERT_EQ(r.popUps, 1);
        const pc::TextScreen& w = r.whileUp;
        // The banner's frame, rebuilt: decoration gone, markers and the list.
        EXPECT_EQ(w.rowText(16), "\xDA" + std::string(78, kHorizontal) + "\xBF");
        EXPECT_EQ(w.rowText(24), "\xC0" + std::string(78, kHorizontal) + "\xD9");
        EXPECT_EQ(w.text(20, 2, 1), "\xAF");
        EXPECT_EQ(w.text(20, 4, 14), "NN    Name 01 ");
        EXPECT_EQ(w.text(15, 74, 4), "View");
    }
}

TEST(ResidentStay, WhatTheUserLeftIsThereAtTheNextPopUp) {
    ResidentRig r;
    r.install();
    // First pop-up: two down, case and log toggled, the current entry
    // deleted in the editor, leave, and "n" to the save question.
    r.rig.keys()
        .press("Alt+Space")
        .press("Down")
        .press("Down")
        .press("F5")
        .press("F6")
        .press("F7")
        .press("F4")
        .press("Esc")
        .press("Esc")
        .press("n")
        .press("x");
    // Second pop-up: the window as left, the question again, "y" saves.
    r.rig.keys().press("Alt+Space").press("Esc").press("y").press("q");

    std::vector<pc::TextScreen> windows;
    r.resident().setPopUpObserver([&](bool up) {
        if (up) {
            ++r.popUps;
        } else {
            windows.push_back(r.whileUp);
        }
    });
    std::vector<uint16_t> keys = r.runForeground();
    ASSERT_EQ(r.popUps, 2);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x2D78, 0x1071}));

    // Leaving the first time: the question on the bar, answered "n".
    EXPECT_EQ(windows[0].text(20, 10, 22), "Save Directory (y/n) ?");
    // The second window opened as the first was left: the bar on the entry
    // after the deleted third one, both indicators on, and the question again.
    EXPECT_EQ(windows[1].text(20, 10, 22), "Save Directory (y/n) ?");
    EXPECT_EQ(windows[1].text(15, 69, 2), "cl");
    EXPECT_EQ(windows[1].text(18, 10, 7), "Name 01");
    EXPECT_EQ(windows[1].text(22, 10, 7), "Name 06");

    nuv::Dialer& d = r.dialer();
    EXPECT_EQ(d.table.CurrentEntry, 4 + 2);
    EXPECT_EQ(d.settings.MatchCase, -1);
    EXPECT_EQ(d.settings.LogCall, -1);
    EXPECT_EQ(d.table.DirectoryChanged, 0);
    std::vector<std::string> left = NumberedEntries(20);
    left.erase(left.begin() + 2);
    EXPECT_EQ(r.rig.readFile(nuvFile("NUV.DIR")), DirectoryFile(left));
    // Logging, switched on in the first window, wrote its header in the second.
    EXPECT_TRUE(r.rig.fileExists(nuvFile("NUV.LOG")));
}

TEST(ResidentStay, ChosenFileAndItsTitleStay) {
    ResidentRig r;
    r.rig.writeFile(nuvFile("OTHER.DIR"), DirectoryFile({Entry("OO", "Other One", "", "555-1")}));
    r.install();
    r.rig.keys().press("Alt+Space").press("F2").type("OTHER").press("Enter").press("Esc");
    r.rig.keys().press("Alt+Space").press("Esc").press("q");
    std::vector<pc::TextScreen> windows;
    r.resident().setPopUpObserver([&](bool up) {
        if (up) ++r.popUps;
        if (!up) windows.push_back(r.whileUp);
    });
    r.runForeground();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1].text(15, 19, 18), "c:\\nuv\\other.dir  ");
    EXPECT_EQ(windows[1].text(20, 10, 9), "Other One");
    EXPECT_EQ(r.dialer().table.DirPath, "C:\\NUV\\OTHER.DIR");
}

TEST(ResidentStay, LeavingPutsBackTheScreenTheCursorAndTheInstalledShape) {
    ResidentRig r;
    r.install();
    r.rig.keys().press("Alt+Space").press("F1").press("x").press("F10").press("q");
    pc::TextScreen before, after;
    r.runProgram([&](nuv::DosServices& dos) {
        pc::Machine& m = dos.machine();
        for (int row = 14; row <= 25; ++row) {
            pc::Registers at;
            at.setAh(0x02);
            at.setDh(static_cast<uint8_t>(row - 1));
            m.interrupt(0x10, at);
            dos.writeStandardOutput("row " + std::to_string(row));
        }
        pc::Registers cursor;
        cursor.setAh(0x02);
        cursor.setDh(21);
        cursor.setDl(40);
        m.interrupt(0x10, cursor);
        pc::Registers shape;
        shape.setAh(0x01);
        shape.setCh(2);
        shape.setCl(5);
        m.interrupt(0x10, shape);
        before = r.rig.screen();
        ReadKeysUntilQ(m);
        after = r.rig.screen();
    });
    ASSERT_EQ(r.popUps, 1);
    EXPECT_EQ(r.whileUp.text(15, 4, 4), "NUVr");
    EXPECT_EQ(after.cells, before.cells);
    EXPECT_EQ(after.cursorRow, 21);
    EXPECT_EQ(after.cursorColumn, 40);
    // The shape is the one of installation time.
    EXPECT_EQ(after.cursorStart, 6);
    EXPECT_EQ(after.cursorEnd, 7);
}

TEST(ResidentStay, TheHostIsToldBeforeTheScreenUnderTheWindowIsRead) {
    // A host that mirrors a terminal into video memory brings it up to date
    // when told the window is about to come: what it puts there, cursor
    // included, is what the window saves and puts back.
    ResidentRig r;
    r.install();
    r.rig.keys().press("Alt+Space").press("Esc").press("q");
    r.resident().setPopUpObserver([&](bool up) {
        if (!up) return;
        ++r.popUps;
        pc::Machine& m = r.rig.machine();
        uint32_t text = static_cast<uint32_t>(m.display().textSegment()) << 4;
        for (int cell = 0; cell < 25 * 80; ++cell) m.memory().write16(text + cell * 2, 0x1E5A);
        m.memory().write8(pc::bda::linear(pc::bda::kCursorPositions), 40);
        m.memory().write8(pc::bda::linear(pc::bda::kCursorPositions + 1), 21);
    });
    pc::TextScreen after;
    r.runProgram([&](nuv::DosServices& dos) {
        ReadKeysUntilQ(dos.machine());
        after = r.rig.screen();
    });
    ASSERT_EQ(r.popUps, 1);
    for (int row = 15; row <= 25; ++row) EXPECT_EQ(after.text(row, 1, 80), std::string(80, 'Z'));
    EXPECT_EQ(after.cursorRow, 21);
    EXPECT_EQ(after.cursorColumn, 40);
}

TEST(ResidentStay, ClockRunsOnlyWhileTheWindowShows) {
    ResidentRig r;
    nuv::Settings settings = ResidentSettings();
    settings.SysTime = -1;
    r.writeConfig(settings);
    r.install();
    pc::FarPtr userTick = r.rig.machine().vector(0x1C);
    r.rig.keys().press("Alt+Space").wait(3 * pc::kSecond).press("Esc").press("q");
    r.runForeground();
    ASSERT_EQ(r.popUps, 1);
    EXPECT_EQ(r.whileUp.text(15, 56, 8).substr(0, 6), "10:30:");
    EXPECT_NE(r.whileUp.text(15, 56, 11), "10:30:00 am");
    EXPECT_EQ(r.rig.machine().vector(0x1C), userTick);
}

}  // namespace
}  // namespace nuvtest::resident
