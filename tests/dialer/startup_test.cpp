/*
 * Checks what the NUVN and NUVR dialers do between the command line and their first window. Some
 * tests run the whole program on a simulated PC and compare its printed text and exit code. The
 * others go through startDialer, which runs the start-up groups on a Dialer of its own and copies
 * the outcome into a Started. Files such as NUV.CNF have to be on the rig before the run, because
 * start-up reads them from its disk. Most tests use a fresh rig for each case, so output and files
 * do not carry over.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"
#include "dialer/dialer.h"
#include "dialer/startup.h"
#include "directory/directory_file.h"
#include "programs/common/nuvn_program.h"
#include "programs/common/nuvr_program.h"
#include "support/nuv_files.h"
#include "support/pc_rig.h"

namespace nuv {
namespace {

using nuvtest::kNuvnPath;
using nuvtest::kNuvrPath;
using nuvtest::LambdaProgram;
using nuvtest::nuvFile;
using nuvtest::PaddedEntry;
using nuvtest::PcRig;

// HOME.DIR is the directory a test expects when the command tail names none, so it shows that the
// name came from NUV.CNF.
Settings storedSettings() {
    Settings s = MakeUpDefaults(7);
    s.DirFile = "HOME.DIR";
    return s;
}

// The path can be changed so that a test can put NUV.CNF outside the program directory.
void writeConfig(PcRig& rig, const Settings& s = storedSettings(),
                 const std::string& path = nuvFile("NUV.CNF")) {
    rig.writeFile(path, nuvtest::ConfigFile(s));
}

// A request for help wins over everything else in the tail, wherever it stands: after a name,
// after other options, in either case, and with or without a configuration.
TEST(DialerStartup, SyntaxTextWithOrWithoutConfiguration) {
    struct Case {
        bool resident;
        const char* tail;
    };
    const Case cases[] = {{false, "/?"},     {false, "/H"}, {false, "/h"}, {false, "smith/?"},
                          {false, "/b/t/?"}, {true, "/?"},  {true, "/h"},  {true, "x.dir /H"}};
    for (bool withConfig : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.tail) + (c.resident ? " NUVR" : " NUVN") +
                         (withConfig ? " with NUV.CNF" : ""));
            PcRig rig;
            if (withConfig) writeConfig(rig);
            NuvnProgram nuvn;
            NuvrProgram nuvr;
            // The two programs are different classes, so one side is cast to the base for the
            // conditional to have a common type.
            pc::Program& program = c.resident ? static_cast<pc::Program&>(nuvr) : nuvn;
            auto run = rig.run(program, c.resident ? kNuvrPath : kNuvnPath, c.tail);
            EXPECT_EQ(run.exec.exitCode, 0);
            EXPECT_FALSE(run.exec.stayedResident);
            EXPECT_EQ(rig.output().text(),
                      SyntaxText(c.resident ? ResidentProfile() : NonResidentProfile()));
        }
    }
}

TEST(DialerStartup, NineSyntaxLinesEachEndedByCrLf) {
    PcRig rig;
    NuvnProgram nuvn;
    rig.run(nuvn, kNuvnPath, "/?");
    const std::string& out = rig.output().text();
    std::size_t lines = 0;
    // Stepping by 2 moves past the CR LF just found; without it the search would find the same
    // pair for ever.
    for (std::size_t at = 0; (at = out.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 9u);
    // The first LF in the output must be the one in the first CR LF pair, which rules out a bare
    // LF before it.
    EXPECT_EQ(out.find('\n'), out.find("\r\n") + 1);
    EXPECT_EQ(out.substr(out.size() - 4), "\r\n\r\n");  // the last line is empty
    EXPECT_NE(out.find("\r\nNUVn  vr.1.10\r\n"), std::string::npos);
}

TEST(DialerStartup, MissingConfigurationMessages) {
    for (bool resident : {false, true}) {
        PcRig rig;
        // A directory file is present, and the tail names another, to show that neither makes up
        // for a missing NUV.CNF.
        rig.writeFile(nuvFile("NUV.DIR"), "A\r\n");
        NuvnProgram nuvn;
        NuvrProgram nuvr;
        pc::Program& program = resident ? static_cast<pc::Program&>(nuvr) : nuvn;
        auto run = rig.run(program, resident ? kNuvrPath : kNuvnPath, "smith/b");
        EXPECT_EQ(run.exec.exitCode, 0);
        EXPECT_FALSE(run.exec.stayedResident);
        // The two dialers word the message differently, so the texts cannot be merged into one.
        EXPECT_EQ(rig.output().text(), resident ? "Config File NUV.CNF Not Found\r\n"
                                                : "Configuration File NUV.CNF Not Found\r\n");
    }
}

TEST(DialerStartup, ConfigurationIsLookedForOnlyInTheProgramDirectory) {
    // The current directory holds a NUV.CNF while the program's own does not; finding it there
    // would be wrong.
    PcRig rig({.currentDirectory = "\\WORK"});
    writeConfig(rig, storedSettings(), "C:\\WORK\\NUV.CNF");
    NuvnProgram nuvn;
    rig.run(nuvn, kNuvnPath, "");
    EXPECT_EQ(rig.output().text(), "Configuration File NUV.CNF Not Found\r\n");
}

// What a dialer holds after its start-up groups.
struct Started {
    // When syntax is true or configured is false, start-up stopped early and the fields below keep
    // their defaults. Tests therefore assert configured before they look at the rest.
    bool syntax = false;
    bool configured = false;
    StartupValues startup;
    Settings settings;
    int lastSlot = 0;
    int currentEntry = 0;
    int changed = 0;
    std::string dirPath, dirFile;
    std::vector<std::string> entries;
};

// The values are copied out because the Dialer lives only inside the lambda and is gone once the
// run ends. The groups must run in this order: B reads options that can end the program, C needs
// the configuration, and D follows only when both let it go on.
Started startDialer(PcRig& rig, const std::string& tail, bool resident = false) {
    Started result;
    LambdaProgram program([&](const pc::ProgramContext& context) {
        DosServices dos(context.machine, {context.dataSegment, 0});
        Dialer dialer(resident ? ResidentProfile() : NonResidentProfile(), dos);
        GroupA(dialer);
        result.syntax = GroupB(dialer);
        if (result.syntax) return;
        result.configured = GroupC(dialer);
        if (!result.configured) return;
        GroupD(dialer);
        result.startup = dialer.startup;
        result.settings = dialer.settings;
        const DirectoryTable& t = dialer.table;
        result.lastSlot = t.LastSlot;
        result.currentEntry = t.CurrentEntry;
        result.changed = t.DirectoryChanged;
        result.dirPath = t.DirPath;
        result.dirFile = t.DirFile;
        // Three slots follow the last entry, so entries end at LastSlot - 3. With LastSlot 7 the
        // loop reads slot 4 alone.
        for (int s = kFirstEntrySlot; s <= t.LastSlot - 3; ++s)
            result.entries.emplace_back(t.slot(s));
    });
    rig.run(program, resident ? kNuvrPath : kNuvnPath, tail);
    return result;
}

// A name is folded to upper case and gets .DIR when it has no extension. A path in front is
// dropped, so C:\PHONE\SMITH.DIR is still read from C:\NUV. A name that is too long or has another
// extension becomes NEW.DIR, and a tail without a name leaves the configured HOME.DIR.
TEST(DialerStartup, NamesOnTheCommandLineFollowTheFileNameRules) {
    struct Case {
        const char* tail;
        const char* dirFile;
    };
    const Case cases[] = {
        {"SMITH", "SMITH.DIR"},
        {"smith", "SMITH.DIR"},
        {"C:\\PHONE\\SMITH.DIR", "SMITH.DIR"},
        {"LONGFILENAME.DIR", "NEW.DIR"},
        {"A.D", "NEW.DIR"},
        {"A.DIRX", "NEW.DIR"},
        {"smith/b", "SMITH.DIR"},
        {"  \t smith  /t", "SMITH.DIR"},
        {"", "HOME.DIR"},
        {"/b", "HOME.DIR"},
        {"   /t", "HOME.DIR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        PcRig rig;
        writeConfig(rig);
        // The entry repeats the expected file name, so the comparison below proves which file was
        // loaded and not just which name was chosen.
        rig.writeFile(nuvFile(c.dirFile), "ENTRY OF " + std::string(c.dirFile) + "\r\n");
        Started s = startDialer(rig, c.tail);
        ASSERT_TRUE(s.configured);
        EXPECT_EQ(s.dirFile, c.dirFile);
        EXPECT_EQ(s.dirPath, nuvFile(c.dirFile));
        EXPECT_EQ(s.entries,
                  std::vector<std::string>{PaddedEntry("ENTRY OF " + std::string(c.dirFile))});
        // Slot 4 is the first entry slot, so the first entry is the current one after start-up.
        EXPECT_EQ(s.currentEntry, 4);
        EXPECT_EQ(s.changed, 0);
        EXPECT_EQ(s.startup.ProgramDir, "C:\\NUV\\");
        EXPECT_EQ(s.startup.LogPath, "C:\\NUV\\NUV.LOG");
        EXPECT_EQ(s.startup.configPath, "C:\\NUV\\NUV.CNF");
    }
}

// /b selects the monochrome colours, and /t inverts the stored clock setting instead of setting it
// to a fixed value.
TEST(DialerStartup, MonochromeAndClockOptions) {
    Settings stored = storedSettings();
    // Flags use -1 for true and 0 for false; starting from -1 makes the effect of /t visible as 0.
    stored.SysTime = -1;
    struct Case {
        const char* tail;
        bool mono;
        int16_t sysTime;
    };
    // Each option needs its own slash directly before its letter: "/b/t" applies both, "/tb" only
    // the clock option, and "/ b" neither.
    const Case cases[] = {{"", false, -1},    {"smith/b", true, -1}, {"/T", false, 0},
                          {"x/b/t", true, 0}, {"/tb", false, 0},     {"/ b", false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        PcRig rig;
        writeConfig(rig, stored);
        Started s = startDialer(rig, c.tail);
        ASSERT_TRUE(s.configured);
        EXPECT_EQ(s.startup.BlackWhite, c.mono ? -1 : 0);
        const ColorSet& expected = c.mono ? kMonochromeSet : kColorSet;
        EXPECT_EQ(s.settings.ColorGeneral, expected.general);
        EXPECT_EQ(s.settings.ColorHighlight, expected.highlight);
        EXPECT_EQ(s.settings.ColorEdit, expected.edit);
        EXPECT_EQ(s.settings.ColorHeader, expected.header);
        EXPECT_EQ(s.settings.ColorKeys, expected.keys);
        EXPECT_EQ(s.settings.ColorBar, expected.bar);
        EXPECT_EQ(s.settings.SysTime, c.sysTime);
    }
    // The other direction: a stored 0 becomes -1 with the same option.
    stored.SysTime = 0;
    PcRig rig;
    writeConfig(rig, stored);
    EXPECT_EQ(startDialer(rig, "/t").settings.SysTime, -1);
}

// HOME.DIR is named by the configuration but never written, so the table gets one built-in entry
// in slot 4 and LastSlot is 4 + 3 = 7. The table is not marked changed and no file is created, so
// merely starting leaves the disk as it was.
TEST(DialerStartup, MissingDirectoryFileGivesTheBuiltInEntry) {
    for (bool resident : {false, true}) {
        PcRig rig;
        writeConfig(rig);
        Started s = startDialer(rig, "", resident);
        ASSERT_TRUE(s.configured);
        EXPECT_EQ(s.dirPath, "C:\\NUV\\HOME.DIR");
        EXPECT_EQ(s.lastSlot, 7);
        EXPECT_EQ(s.currentEntry, 4);
        EXPECT_EQ(s.changed, 0);
        EXPECT_EQ(s.entries, std::vector<std::string>{kBuiltInEntry});
        EXPECT_FALSE(rig.fileExists("C:\\NUV\\HOME.DIR"));
    }
}

TEST(DialerStartup, ResidentTableHoldsAHundredEntries) {
    PcRig rig;
    writeConfig(rig);
    std::string file;
    // 150 lines lie between the two capacities: the resident table cuts them to 100, the other one
    // takes them all.
    for (int i = 0; i < 150; ++i) file += "E" + std::to_string(i) + "\r\n";
    rig.writeFile(nuvFile("HOME.DIR"), file);
    EXPECT_EQ(startDialer(rig, "", true).entries.size(), 100u);
    EXPECT_EQ(startDialer(rig, "", false).entries.size(), 150u);
}

// DOS passes a program its own path only from version 3 on. Under 2.11 ProgramDir stays empty, the
// file paths become bare names, and DOS resolves them against \WORK.
TEST(DialerStartup, BeforeDos3EverythingIsInTheCurrentDirectory) {
    PcRig rig({.dosMajor = 2, .dosMinor = 11, .currentDirectory = "\\WORK"});
    writeConfig(rig, storedSettings(), "C:\\WORK\\NUV.CNF");
    rig.writeFile("C:\\WORK\\SMITH.DIR", "HERE\r\n");
    Started s = startDialer(rig, "smith");
    ASSERT_TRUE(s.configured);
    EXPECT_EQ(s.startup.ProgramDir, "");
    EXPECT_EQ(s.dirPath, "SMITH.DIR");
    EXPECT_EQ(s.startup.LogPath, "NUV.LOG");
    EXPECT_EQ(s.entries, std::vector<std::string>{PaddedEntry("HERE")});
}

TEST(DialerStartup, LongCommandTails) {
    // DOS keeps at most 126 characters of a tail; what is beyond is lost.
    PcRig rig;
    writeConfig(rig);
    // The tail is 7 + 150 + 2 = 159 characters, so "/?" lies past the cut and must not bring up
    // the syntax text, while the name and /b at the front still count.
    std::string tail = "smith/b" + std::string(150, ' ') + "/?";
    Started s = startDialer(rig, tail);
    EXPECT_FALSE(s.syntax);
    ASSERT_TRUE(s.configured);
    EXPECT_LE(s.startup.commandTail.size(), 127u);
    EXPECT_EQ(s.dirFile, "SMITH.DIR");
    EXPECT_EQ(s.startup.BlackWhite, -1);

    // Even after the cut the name is far beyond eight characters, so it falls back to NEW.DIR like
    // any other overlong name.
    Started longName = startDialer(rig, std::string(200, 'n'));
    ASSERT_TRUE(longName.configured);
    EXPECT_EQ(longName.dirFile, "NEW.DIR");
}

}  // namespace
}  // namespace nuv
