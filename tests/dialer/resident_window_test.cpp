/*
 * Runs the resident dialer's window code inside an emulated PC and checks the text, colours, files
 * and interrupt vector it leaves. Each test queues any keys on the rig first, then passes run() a
 * body that receives a prepared Dialer. That Dialer ends with the program, so values a test needs
 * later are copied into the ResidentWindow members, while screen and files are read from the rig
 * after run() returns.
 */
#include <gtest/gtest.h>

#include "dialer/banner.h"
#include "dialer/browse_loop.h"
#include "dialer/clock.h"
#include "dialer/help_screen.h"
#include "dialer/window.h"
#include "programs/common/program_data.h"
#include "window_rig.h"

namespace nuvtest::window {
namespace {

constexpr char kVertical = '\xB3';
constexpr char kHorizontal = '\xC4';

// The pieces NUVR's pop-up stay runs: building the window from the banner,
// the stay and the loop, with a resident dialer.
struct ResidentWindow {
    ResidentWindow() { rig.makeDirectory("C:\\NUV"); }

    PcRig rig;
    nuv::LeaveKey left = nuv::LeaveKey::None;
    // Starts at 1, a value neither save check expects (-1 or 0), so a body that did not set it
    // would fail.
    int16_t changedAfter = 1;
    pc::FarPtr tickVector;

    // No startup code runs here, so settings, paths and entries are filled in by hand before body
    // sees the Dialer.
    void run(const std::function<void(nuv::Dialer&)>& body) {
        LambdaProgram program([&](const pc::ProgramContext& context) {
            nuv::DosServices dos(context.machine, nuv::TransferAreaOf(context));
            nuv::Dialer d(nuv::ResidentProfile(), dos);
            d.window.codeSegment = context.codeSegment;
            d.settings = ColourSetSettings();
            d.table.DirFile = "NUV.DIR";
            d.table.DirPath = "C:\\NUV\\NUV.DIR";
            d.startup.LogPath = "C:\\NUV\\NUV.LOG";
            auto entries = NumberedEntries(9);
            for (int i = 0; i < 9; ++i) d.table.setSlot(4 + i, entries[i]);
            // Nine entries fill slots 4 to 12, and LastSlot becomes 15, three past the last filled
            // slot.
            d.table.LastSlot = 9 + 6;
            auto banner = nuv::BannerLines(d.profile);
            for (int i = 0; i < nuv::kBannerLines; ++i) d.screen.PrintAt(banner[i], 15 + i, 1, 7);
            body(d);
        });
        rig.run(program, "C:\\NUV\\NUVR.EXE");
    }
};

TEST(ResidentWindow, BuildsTheWholeTitleBarFromTheBanner) {
    ResidentWindow w;
    w.run([](nuv::Dialer& d) { nuv::BuildWindow(d); });
    // The parts add up to 80 columns: 10 for the name, a bar, 21 of path text, 21 blanks, a bar at
    // 54, 13 blanks where the clock goes, a bar at 68, two marks, a bar at 71 and 9 for the mode
    // word.
    std::string title = std::string("   NUVr   ") + kVertical + " Dir : c:\\nuv\\nuv.dir" +
                        std::string(21, ' ') + kVertical + std::string(13, ' ') + kVertical +
                        "\xFA\xFA" + kVertical + "  View   ";
    EXPECT_EQ(w.rig.rowText(15), title);
    EXPECT_EQ(w.rig.attribute(15, 1), 121);
    EXPECT_EQ(w.rig.attribute(15, 4), 15);
    EXPECT_EQ(w.rig.rowText(16), "\xDA" + std::string(78, kHorizontal) + "\xBF");
    EXPECT_EQ(w.rig.text(20, 2, 1), "\xAF");
    EXPECT_EQ(w.rig.text(20, 4, 74), NumberedEntries(1)[0]);
    EXPECT_EQ(w.rig.text(25, 3, 6), "F1:Hlp");
}

TEST(ResidentWindow, EscAndF10LeaveTheLoopAtOnce) {
    for (const char* key : {"Esc", "F10"}) {
        ResidentWindow w;
        w.rig.keys().press("Down").press(key);
        w.run([&](nuv::Dialer& d) {
            nuv::BuildWindow(d);
            w.left = nuv::RunBrowseLoop(d);
        });
        // The leaving key is the last one queued, so left can change from None only if the loop
        // returns without asking for another key.
        EXPECT_EQ(w.left, std::string(key) == "Esc" ? nuv::LeaveKey::Esc : nuv::LeaveKey::F10);
        EXPECT_EQ(w.rig.text(20, 4, 74), NumberedEntries(2)[1]) << key;
        EXPECT_EQ(w.rig.text(19, 3, 3), " NN") << key;
    }
}

TEST(ResidentWindow, HelpNamesTheApplicationAsWell) {
    ResidentWindow w;
    // F1 is the sole key, so the run ends with the help still on screen.
    w.rig.keys().press("F1");
    w.run([&](nuv::Dialer& d) {
        nuv::BuildWindow(d);
        nuv::RunBrowseLoop(d);
    });
    EXPECT_EQ(w.rig.text(17, 33, 28), " F10 : Exit to DOS / App.   ");
    EXPECT_EQ(w.rig.text(19, 33, 28), " Esc : Exit to DOS / App.   ");
}

TEST(ResidentWindow, AnswerOtherThanYKeepsTheChangesMarked) {
    ResidentWindow w;
    w.rig.keys().press("n");
    w.run([&](nuv::Dialer& d) {
        nuv::BuildWindow(d);
        d.table.DirectoryChanged = -1;
        nuv::AskSave(d);
        w.changedAfter = d.table.DirectoryChanged;
    });
    EXPECT_EQ(w.changedAfter, -1);
    // The rig made C:\NUV without files, so a NUV.DIR here could come only from a save.
    EXPECT_FALSE(w.rig.fileExists("C:\\NUV\\NUV.DIR"));

    ResidentWindow saved;
    saved.rig.keys().press("y");
    saved.run([&](nuv::Dialer& d) {
        nuv::BuildWindow(d);
        d.table.DirectoryChanged = -1;
        nuv::AskSave(d);
        saved.changedAfter = d.table.DirectoryChanged;
    });
    EXPECT_EQ(saved.changedAfter, 0);
    EXPECT_EQ(saved.rig.readFile("C:\\NUV\\NUV.DIR"), DirectoryFile(NumberedEntries(9)));
}

TEST(ResidentWindow, StayStartsTheClockAndWritesTheLogHeader) {
    ResidentWindow w;
    w.run([&](nuv::Dialer& d) {
        d.settings.SysTime = -1;
        d.settings.LogCall = -1;
        nuv::BuildWindow(d);
        nuv::StartStay(d);
        // Copied while the program runs, because the vector is back at the BIOS dummy entry once
        // it has ended.
        w.tickVector = d.dos.getVector(0x1C);
        nuv::SetClock(d, 15, 56, 121, 0);
    });
    EXPECT_EQ(w.tickVector.offset, nuv::kClockTickHandlerOffset);
    EXPECT_EQ(w.rig.text(15, 56, 11), "10:30:00 am");
    EXPECT_EQ(w.rig.text(15, 74, 4), "View");
    EXPECT_TRUE(w.rig.fileExists("C:\\NUV\\NUV.LOG"));
    EXPECT_EQ(w.rig.machine().vector(0x1C), pc::Bios::kDummyEntry);
}

}  // namespace
}  // namespace nuvtest::window
