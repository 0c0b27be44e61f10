// Leaving NUVC: the record stored byte for byte, the rest of a longer file
// kept, a store that fails said so, the screen and the cursor put back, and
// NUV.CNF files NUVC did not write.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "console/screen.h"
#include "setup/setup_rig.h"
#include "support/dos_program.h"
#include "support/nuv_files.h"
#include "support/real_binary.h"

namespace {

namespace fs = std::filesystem;
using nuvtest::SetupRig;

// The name as DOS sees it. Calls on the host itself, such as chmod or create_symlink, need it
// translated by hostPath first.
const std::string kCnf = nuvtest::nuvFile("NUV.CNF");

// The record NUVC writes with all its defaults on a colour display.
const std::string kDefaultImage =
    std::string("\x17\x00\x1B\x00\x79\x00\x79\x00\x1A\x00\x79\x00", 12) +
    std::string("\x00\x00\x00\x00\x00\x00\x00\x00\xC8\x00\x00\x00\xFF\xFF\x39\x08", 16) +
    "NUV.DIR     " + std::string(25, ' ') + std::string(6, ' ') + std::string(6, ' ') +
    "ATDT1200Both";

// Something on the screen and a cursor of its own before NUVC starts.
void paintBefore(SetupRig& s) {
    nuvtest::runWithDos(s.rig, [](nuv::DosServices& dos) {
        nuv::Screen screen(dos.machine());
        for (int row = 1; row <= 25; ++row) {
            std::string text = "row " + std::to_string(row) + " of the program before ";
            // Each row is filled to 80 columns with a letter of its own, from 'b' in row 1 to 'z'
            // in row 25, and has its own attribute, 11h to 29h, so a row put back in the wrong
            // place or colour shows up.
            text.resize(80, static_cast<char>('a' + row));
            screen.PrintAt(text, row, 1, 0x10 + row);
        }
        screen.LocateCursor(9, 33);
        screen.SetCursorShape(5, 7);
    });
}

// The cursor's place and shape count as well as the cells: a picture put back with the wrong
// cursor is a failure.
bool sameScreen(const pc::TextScreen& a, const pc::TextScreen& b) {
    return a.cells == b.cells && a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn &&
           a.cursorStart == b.cursorStart && a.cursorEnd == b.cursorEnd;
}

// One tone strictly between 495 and 505 Hz is enough; other tones are ignored.
bool beeped500(SetupRig& s) {
    for (const auto& tone : s.rig.speaker().tones()) {
        if (tone.hertz > 495 && tone.hertz < 505) return true;
    }
    return false;
}

TEST(SetupStore, EscWithoutAFileWritesTheDefaultRecordAndPutsTheScreenBack) {
    SetupRig s;
    paintBefore(s);
    // Taken after the painting and before the run, because the program draws on the same screen.
    pc::TextScreen before = s.rig.screen();
    s.keys().press("Esc");
    auto run = s.run();
    ASSERT_FALSE(run.inputExhausted);
    EXPECT_EQ(run.exec.exitCode, 0);
    // The parts of the image add up to the full record: 12 + 16 + 12 + 25 + 6 + 6 + 12 = 89 bytes.
    EXPECT_EQ(s.config(), kDefaultImage);
    EXPECT_TRUE(sameScreen(s.rig.screen(), before));
    EXPECT_TRUE(s.rig.speaker().tones().empty());
}

// DOS passes a program its own path from version 3 on. Under version 2 NUVC cannot learn that it
// lies in C:\NUV, so the file goes to the current directory, here C:\WORK.
TEST(SetupStore, BeforeDos3TheFileIsInTheCurrentDirectory) {
    SetupRig s({.dosMajor = 2, .currentDirectory = "\\WORK"});
    s.keys().press("Esc");
    ASSERT_FALSE(s.run().inputExhausted);
    EXPECT_EQ(s.rig.readFile("C:\\WORK\\NUV.CNF"), kDefaultImage);
    EXPECT_FALSE(s.configExists());
}

TEST(SetupStore, AHiddenCursorOrOneStartingBelowLineThirteenComesBackFromLineZero) {
    SetupRig s;
    nuvtest::runWithDos(s.rig, [](nuv::DosServices& dos) {
        nuv::Screen(dos.machine()).SetCursorShape(0x20 | 6, 7);
    });
    s.keys().press("Esc");
    ASSERT_FALSE(s.run().inputExhausted);
    pc::TextScreen after = s.rig.screen();
    EXPECT_EQ(after.cursorStart, 0);
    EXPECT_EQ(after.cursorEnd, 7);
}

TEST(SetupStore, ALongerFileKeepsItsTailAndAShortOneGrowsToTheRecord) {
    std::string tail;
    // Each byte of the tail holds its own offset, 89 to 199, so a tail that is shifted or partly
    // overwritten cannot compare equal.
    for (int i = 89; i < 200; ++i) tail += static_cast<char>(i);
    SetupRig s;
    s.writeConfig(nuvtest::ConfigFile(nuvtest::ColourSetSettings()) + tail);
    // Down leads to field 2, Highlight; Alt+C empties it before the new number is typed.
    s.keys().press("Down").press("Alt+C").type("31").press("Esc");
    ASSERT_FALSE(s.run().inputExhausted);
    std::string bytes = s.config();
    ASSERT_EQ(bytes.size(), 200u);
    EXPECT_EQ(bytes.substr(89), tail);
    // The record starts with 16-bit colours, low byte first: General in bytes 0 and 1, Highlight
    // in bytes 2 and 3.
    EXPECT_EQ(static_cast<uint8_t>(bytes[2]), 31);

    // Esc with nothing changed still writes the record.
    SetupRig shortFile;
    // 60 bytes end in the middle of the record; the store must write all 89, not just the part
    // that was there.
    shortFile.writeConfig(nuvtest::ConfigFile(nuvtest::ColourSetSettings()).substr(0, 60));
    shortFile.keys().press("Esc");
    ASSERT_FALSE(shortFile.run().inputExhausted);
    EXPECT_EQ(shortFile.config().size(), 89u);
}

TEST(SetupStore, AReadOnlyFileGivesTheMessageAndKeepsItsBytes) {
    SetupRig s;
    std::string old = nuvtest::ConfigFile(nuvtest::ColourSetSettings());
    s.writeConfig(old);
    ::chmod(s.rig.hostPath(kCnf).c_str(), 0444);
    paintBefore(s);
    pc::TextScreen before = s.rig.screen();
    // The colour is edited so that there is a change to lose: if the store went through, the bytes
    // would differ from the old ones.
    s.keys().press("Down").press("Alt+C").type("31").press("Esc");
    ASSERT_TRUE(s.run().inputExhausted);  // waiting for the key after the message
    EXPECT_EQ(
        s.rig.rowText(25),
        "                   Configuration Not Saved  \xFE  Press Any Key                    ");
    EXPECT_EQ(s.attribute(25, 20), 0x79);
    EXPECT_TRUE(beeped500(s));
    EXPECT_EQ(s.config(), old);
    // The form showed the file's record, read through a read-only open.
    EXPECT_EQ(s.rig.text(17, 18, 3), "23 ");
    EXPECT_EQ(s.attribute(16, 4), 0x1B);

    // The first run stopped with the message still on the screen, so the earlier picture is
    // painted again before the second run.
    paintBefore(s);
    before = s.rig.screen();
    // A new run starts the form afresh, so the whole edit is typed again; the last key, "x",
    // answers the message and lets the program end.
    s.keys().press("Down").press("Alt+C").type("31").press("Esc").press("x");
    auto run = s.run();
    ASSERT_FALSE(run.inputExhausted);
    // A failed store is told to the user by the message and the beep, not by the exit code.
    EXPECT_EQ(run.exec.exitCode, 0);
    EXPECT_EQ(s.config(), old);
    EXPECT_TRUE(sameScreen(s.rig.screen(), before));
}

TEST(SetupStore, AWriteProtectedOrFullDiskGivesTheMessage) {
    std::string old = nuvtest::ConfigFile(nuvtest::ColourSetSettings());
    SetupRig s;
    s.writeConfig(old);
    // The fault is set in the rig's disk and the file's permissions stay as they were, which makes
    // this a different failure from the read-only file.
    s.rig.faults().writeProtect(true);
    s.keys().press("Down").press("Alt+C").type("31").press("Esc").press("x");
    ASSERT_FALSE(s.run().inputExhausted);
    EXPECT_TRUE(beeped500(s));
    EXPECT_EQ(s.config(), old);

    SetupRig full;  // no NUV.CNF yet, and room for nothing
    full.rig.faults().diskFullAfter(0);
    full.keys().press("Esc");
    // With no key after Esc the run stops at the message, which can then be read from row 25; the
    // case above answers it with "x" and ends.
    ASSERT_TRUE(full.run().inputExhausted);
    EXPECT_NE(full.rig.rowText(25).find("Configuration Not Saved"), std::string::npos);
}

TEST(SetupStore, TheMessageStaysReadableWhenTheColoursWouldHideIt) {
    SetupRig s;
    s.writeConfig("");  // every colour 0: black on black
    ::chmod(s.rig.hostPath(kCnf).c_str(), 0444);
    s.keys().press("Esc");
    ASSERT_TRUE(s.run().inputExhausted);
    EXPECT_NE(s.rig.rowText(25).find("Configuration Not Saved"), std::string::npos);
    // The message falls back to 70h, black on light grey, as the stored colours would give 00h.
    EXPECT_EQ(s.attribute(25, 20), 0x70);
    EXPECT_EQ(s.config(), "");
}

TEST(SetupStore, FilesNuvcDidNotWriteGiveADefinedResult) {
    // The seed is fixed and the standard defines the sequence of mt19937, so each run of the test
    // gets the same noise.
    std::mt19937 random(8);
    std::string noise(89, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"60 bytes", nuvtest::ConfigFile(nuvtest::ColourSetSettings()).substr(0, 60)},
        {"89 bytes", nuvtest::ConfigFile(nuvtest::ColourSetSettings())},
        {"200 bytes", nuvtest::ConfigFile(nuvtest::ColourSetSettings()) + std::string(111, 'x')},
        {"random bytes", noise},
        {"all FFh", std::string(89, '\xFF')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupRig s;
        s.writeConfig(c.bytes);
        // The first run has no keys and checks that the form comes up at all; the second starts
        // again in field 1 and walks through it.
        ASSERT_TRUE(s.run().inputExhausted);
        EXPECT_NE(s.rig.rowText(14).find("NUVc"), std::string::npos);
        // Every field once round and back to field 1: Space in each, a
        // frequency the form accepts, a blank modem set-up text.
        for (int f = 1; f <= 16; ++f) {
            // Field 10 lets the user out only with a frequency of 50 or more, and the random or
            // zero bytes may hold less, so 200 is typed over what is there.
            if (f == 10) {
                s.keys().press("Alt+C").type("200");
            } else if (f == 16) {
                s.keys().press("Alt+C");
            } else {
                s.keys().press("Space");
            }
            // After field 16 this Down returns to field 1, from where Esc leaves.
            s.keys().press("Down");
        }
        s.keys().press("Esc");
        auto run = s.run();
        ASSERT_FALSE(run.inputExhausted);
        EXPECT_EQ(run.exec.exitCode, 0);
        std::string bytes = s.config();
        // A file never shrinks: 0 and 60 bytes grow to 89, and 200 stay 200.
        ASSERT_EQ(bytes.size(), std::max<std::size_t>(89, c.bytes.size()));
        if (c.bytes.size() > 89) {
            EXPECT_EQ(bytes.substr(89), c.bytes.substr(89));
        }
    }
}

TEST(SetupStore, ADirectoryNamedLikeTheFileIsNotOverwritten) {
    SetupRig s;
    s.rig.makeDirectory(kCnf);
    ASSERT_TRUE(s.run().inputExhausted);
    EXPECT_EQ(s.rig.text(17, 18, 3), "23 ");  // made up: there is no such file
    s.keys().press("Esc").press("x");
    auto run = s.run();
    ASSERT_FALSE(run.inputExhausted);
    EXPECT_TRUE(beeped500(s));
    EXPECT_TRUE(fs::is_directory(s.rig.hostPath(kCnf)));
}

TEST(SetupStore, ALinkToSomethingUnwritableKeepsItsTarget) {
    SetupRig s;
    fs::path elsewhere = fs::path(s.rig.root()) / "elsewhere";
    fs::create_directories(elsewhere);
    std::string old = nuvtest::ConfigFile(nuvtest::ColourSetSettings());
    {
        // A second rig is used just to produce a valid file; its copy then serves as the link's
        // target.
        SetupRig writer;  // a file of the right bytes, written outside C:\NUV
        writer.writeConfig(old);
        fs::copy_file(writer.rig.hostPath(kCnf), elsewhere / "target.cnf");
    }
    fs::permissions(elsewhere / "target.cnf",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink(elsewhere / "target.cnf", s.rig.hostPath(kCnf));
    s.keys().press("Down").press("Alt+C").type("31").press("Esc").press("x");
    auto run = s.run();
    ASSERT_FALSE(run.inputExhausted);
    EXPECT_TRUE(beeped500(s));
    EXPECT_EQ(nuvtest::readHostFile((elsewhere / "target.cnf").string()), old);
    // The link itself must survive too: a store that deleted the name and created a new file would
    // leave the target's bytes alone and still fail here.
    EXPECT_TRUE(fs::is_symlink(s.rig.hostPath(kCnf)));

    // A link to a directory is no file either.
    SetupRig toDirectory;
    fs::create_symlink(elsewhere, toDirectory.rig.hostPath(kCnf));
    toDirectory.keys().press("Esc").press("x");
    ASSERT_FALSE(toDirectory.run().inputExhausted);
    EXPECT_TRUE(beeped500(toDirectory));
    EXPECT_TRUE(fs::is_directory(elsewhere));
}

TEST(SetupStore, ExtremeColoursAreShownWithinTheirCellsAndKeptUnlessEdited) {
    nuv::Settings settings = nuvtest::ColourSetSettings();
    // The two ends of the 16-bit range, and 1000 as a value just too long for a three-digit colour
    // cell.
    settings.ColorGeneral = -32768;
    settings.ColorHighlight = 32767;
    settings.ColorKeys = 1000;
    settings.ToneFreq = 32767;
    SetupRig s;
    s.writeSettings(settings);
    ASSERT_TRUE(s.run().inputExhausted);
    // A number too wide for its cells is shown as stars, three for a colour and four for the
    // frequency, so it cannot run into the text beside it.
    EXPECT_EQ(s.rig.text(17, 16, 7), "  ***  ");
    EXPECT_EQ(s.rig.text(18, 16, 7), "  ***  ");
    EXPECT_EQ(s.rig.text(22, 16, 7), "  ***  ");
    EXPECT_EQ(s.rig.text(20, 40, 9), "  **** Hz");
    // Through every field and out: what was not typed over stays.
    for (int f = 0; f < 16; ++f) s.keys().press("Down");
    // The sixteen Downs before this end in field 1 again; one more reaches field 2, the only field
    // typed over. The other three must come back from the file as they went in, though the form
    // could not show them.
    s.keys().press("Down").press("Alt+C").type("15").press("Esc");
    ASSERT_FALSE(s.run().inputExhausted);
    nuv::Settings stored = s.storedSettings();
    EXPECT_EQ(stored.ColorGeneral, -32768);
    EXPECT_EQ(stored.ColorHighlight, 15);
    EXPECT_EQ(stored.ColorKeys, 1000);
    EXPECT_EQ(stored.ToneFreq, 32767);
}

}  // namespace
