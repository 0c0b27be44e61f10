/*
 * Checks how a directory file becomes a DirectoryTable and is written back. Helpers put bytes on a
 * simulated disk, load them through DOS services and copy the slots out for comparison. The load
 * tests fix the rules for line ends, over-long lines and full tables. The save tests check that
 * blank entries are dropped, that the table's changed flag is cleared only on success, and that a
 * failed save leaves the old file and no stray files behind.
 */
#include <gtest/gtest.h>

#include <climits>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "directory/directory_file.h"
#include "entries/directory_table.h"
#include "support/dos_program.h"

namespace nuv {
namespace {

using nuvtest::nuvFile;
using nuvtest::PaddedEntry;
using nuvtest::PcRig;
using nuvtest::runWithDos;

const std::string kDir = nuvFile("PHONES.DIR");

// A copy of what a load produced, since the table itself exists only while the DOS program runs.
struct LoadedTable {
    int lastSlot = 0;
    std::vector<std::string> entries;  // slots 4 to LastSlot - 3
    std::vector<std::string> after;    // the three slots after the last entry
};

// Loads whatever the rig holds at kDir, so a caller can arrange the disk first or load the same
// rig again after a save.
LoadedTable loadFrom(PcRig& rig, int slotCount = kNonResidentSlots) {
    LoadedTable result;
    runWithDos(rig, [&](DosServices& dos) {
        DirectoryTable table(slotCount);
        table.DirPath = kDir;
        LoadDirectory(dos, table);
        result.lastSlot = table.LastSlot;
        for (int s = kFirstEntrySlot; s <= table.LastSlot - 3; ++s)
            result.entries.emplace_back(table.slot(s));
        // With two entries LastSlot is 8: slots 4 and 5 hold them, and 6 to 8 are the three read
        // here.
        for (int s = table.LastSlot - 2; s <= table.LastSlot; ++s)
            result.after.emplace_back(table.slot(s));
    });
    return result;
}

LoadedTable loadBytes(std::string_view bytes, int slotCount = kNonResidentSlots) {
    PcRig rig;
    rig.writeFile(kDir, bytes);
    return loadFrom(rig, slotCount);
}

std::vector<std::string> hostNamesIn(PcRig& rig, const std::string& dosDirectory) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(rig.hostPath(dosDirectory)))
        names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted to make comparisons
    // stable.
    std::sort(names.begin(), names.end());
    return names;
}

// A CR ends a line and an LF right after it belongs to it. A bare LF ends nothing, so "A\nB\nC\n"
// is one line, and LFs alone at the end add none. Text after the last CR counts as a line, even a
// lone 0x1A.
TEST(DirectoryFile, CountFileLines) {
    struct Case {
        std::string bytes;
        int lines;
        // Counting may stop here: four lines with enough set to 2 give 2, while a limit above the
        // real count changes nothing.
        int enough = INT_MAX;  // what the caller needs to know at most
    };
    const Case cases[] = {
        {"", 0},
        {"A", 1},
        {"A\r\n", 1},
        {"A\r\nB", 2},
        {"A\r\nB\r\n\n\n\n", 2},
        {"A\nB\nC\n", 1},
        {"\n\n\n", 0},
        {"A\r\nB\r\n\x1A", 3},
        {"A\rB\rC", 3},
        {"\r\r\r", 3},
        {"A\r\nB\r\nC\r\nD", 2, 2},
        {"A\r\nB\r\nC", 3, 3},
        {"A\r\nB", 2, 800},
        {"A\r\nB\r\n", 2, 2},
    };
    for (const Case& c : cases) {
        PcRig rig;
        rig.writeFile(kDir, c.bytes);
        // -2 is neither a count nor the -1 for a missing file, so a call that never ran would be
        // noticed.
        int lines = -2;
        runWithDos(rig, [&](DosServices& dos) { lines = CountFileLines(dos, kDir, c.enough); });
        EXPECT_EQ(lines, c.lines) << testing::PrintToString(c.bytes) << " enough " << c.enough;
    }
    PcRig rig;
    int missing = 0;
    runWithDos(rig, [&](DosServices& dos) { missing = CountFileLines(dos, kDir); });
    EXPECT_EQ(missing, -1);
}

// Lines split as in the count, but 0x1A also ends the text: in "A\x1A\r\nB\r\n" B is lost, yet two
// entries remain, the second one blank. Lines over 74 characters are cut, and an empty line
// between others keeps its slot.
TEST(DirectoryFile, LoadLineRules) {
    struct Case {
        std::string bytes;
        std::vector<std::string> entries;
    };
    // The length is passed because the string starts with a NUL, which would otherwise end it at
    // once.
    const std::string nuls("\0\0X\0", 4);
    const Case cases[] = {
        {"", {}},
        {"A\r\nB", {"A", "B"}},
        {"A\r\nB\r\n\n\n\n", {"A", "B"}},
        {"A\nB\nC\n", {"A\nB\nC\n"}},
        {"A\r\nB\r\n\x1A", {"A", "B", ""}},
        {"A\r\n\r\nB\r\n", {"A", "", "B"}},
        {"A\rB\rC", {"A", "B", "C"}},
        {"A\r\n\nB\r\n", {"A", "\nB"}},
        {"A\x1A\r\nB\r\n", {"A", ""}},
        {"0123456789\r\n", {"0123456789"}},
        {std::string(100, 'x') + "\r\nY", {std::string(74, 'x'), "Y"}},
        {nuls + "\r\n", {nuls}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        LoadedTable t = loadBytes(c.bytes);
        // n entries fill slots 4 to n + 3 and three more slots follow, hence n + 6; an empty file
        // gives 6.
        EXPECT_EQ(t.lastSlot, static_cast<int>(c.entries.size()) + 6);
        std::vector<std::string> expected;
        for (const std::string& e : c.entries) expected.push_back(PaddedEntry(e));
        EXPECT_EQ(t.entries, expected);
        // IsBlank answers -1 for true.
        for (const std::string& s : t.after) EXPECT_EQ(IsBlank(s), -1);
    }
}

TEST(DirectoryFile, LineEndSplitAcrossReadBlocks) {
    // The CR is the last byte of the first 4096-byte block, its LF the first
    // of the next.
    std::string bytes = std::string(4095, 'x') + "\r\nY\r\n";
    // If the CR were forgotten between two blocks, the LF would be taken as text and the second
    // entry would begin with it.
    LoadedTable t = loadBytes(bytes);
    ASSERT_EQ(t.entries.size(), 2u);
    EXPECT_EQ(t.entries[0], std::string(74, 'x'));
    EXPECT_EQ(t.entries[1], PaddedEntry("Y"));
}

// Each line starts with its number and is filled with dots to the given width, so an entry shows
// which line it came from.
std::string numberedLines(int count, int width = 10) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) {
        std::string line = std::to_string(i);
        line.resize(static_cast<std::size_t>(width), '.');
        bytes += line + "\r\n";
    }
    return bytes;
}

TEST(DirectoryFile, OnlyAsManyLinesAsTheTableHolds) {
    // One line more than the 800 entries the table holds; the last one is dropped and LastSlot
    // stops at 806.
    LoadedTable nuvn = loadBytes(numberedLines(801));
    EXPECT_EQ(nuvn.lastSlot, 806);
    ASSERT_EQ(nuvn.entries.size(), 800u);
    EXPECT_EQ(nuvn.entries.back(), PaddedEntry("800......."));

    LoadedTable nuvr = loadBytes(numberedLines(101), kResidentSlots);
    EXPECT_EQ(nuvr.lastSlot, 106);
    ASSERT_EQ(nuvr.entries.size(), 100u);
    EXPECT_EQ(nuvr.entries.back(), PaddedEntry("100......."));
}

TEST(DirectoryFile, HostileInputLoadsToADefinedTable) {
    // Each line is longer than two 4096-byte blocks, so the rest of a cut line has to be skipped
    // across reads before the next entry starts.
    LoadedTable longLines = loadBytes(numberedLines(3, 10000));
    ASSERT_EQ(longLines.entries.size(), 3u);
    EXPECT_EQ(longLines.entries[2], "3" + std::string(73, '.'));

    LoadedTable many = loadBytes(numberedLines(100000));
    EXPECT_EQ(many.lastSlot, 806);
    EXPECT_EQ(many.entries.front(), PaddedEntry("1........."));

    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(20260101);
    std::string garbage(65536, '\0');
    for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
    PcRig rig;
    rig.writeFile(kDir, garbage);
    LoadedTable t = loadFrom(rig);
    // 6 is an empty table and 806 a full one; arbitrary bytes must not push LastSlot outside that
    // range.
    EXPECT_GE(t.lastSlot, 6);
    EXPECT_LE(t.lastSlot, 806);
    for (const std::string& s : t.after) EXPECT_EQ(IsBlank(s), -1);

    // What was loaded saves as whole 74-character lines and loads back the same.
    std::string saved;
    runWithDos(rig, [&](DosServices& dos) {
        DirectoryTable table(kNonResidentSlots);
        table.DirPath = kDir;
        LoadDirectory(dos, table);
        EXPECT_TRUE(SaveDirectory(dos, table));
    });
    saved = rig.readFile(kDir);
    // A saved line is 74 characters plus CR LF, 76 bytes in all.
    EXPECT_EQ(saved.size() % 76, 0u);
    LoadedTable reloaded = loadFrom(rig);
    std::vector<std::string> nonBlank;
    // Saving leaves out blank entries, so they are removed from the expected list too.
    for (const std::string& e : t.entries)
        if (!IsBlank(e)) nonBlank.push_back(e);
    // A saved entry with a CR inside would load as two; garbage has some.
    if (std::none_of(nonBlank.begin(), nonBlank.end(),
                     [](const std::string& e) { return e.find_first_of("\r\x1A") != e.npos; })) {
        EXPECT_EQ(reloaded.entries, nonBlank);
    }
}

TEST(DirectoryFile, UnreadableFileLoadsAsEmpty) {
    PcRig rig;
    rig.writeFile(kDir, "A\r\nB\r\n");
    LoadedTable t;
    runWithDos(rig, [&](DosServices& dos) {
        // The fault is set only after the file has been written, so it affects the load alone. A
        // read error then gives the same empty table as an empty file.
        rig.faults().failReads(EIO);
        DirectoryTable table(kNonResidentSlots);
        table.DirPath = kDir;
        LoadDirectory(dos, table);
        t.lastSlot = table.LastSlot;
    });
    rig.faults().clearFaults();
    EXPECT_EQ(t.lastSlot, 6);
}

// The answer is -1 for a file and 0 otherwise. A write-protected file still exists and letter case
// does not matter, but a directory does not count as a file, and a missing folder is simply a no.
TEST(DirectoryFile, FileExists) {
    PcRig rig;
    rig.writeFile(kDir, "A\r\n");
    rig.writeFile(nuvFile("LOCKED.DIR"), "A\r\n");
    rig.makeDirectory(nuvFile("SUB.DIR"));
    runWithDos(rig, [&](DosServices& dos) {
        rig.faults().setWritable(rig.hostPath(nuvFile("LOCKED.DIR")), false);
        EXPECT_EQ(FileExists(dos, kDir), -1);
        EXPECT_EQ(FileExists(dos, "C:\\NUV\\phones.dir"), -1);
        EXPECT_EQ(FileExists(dos, nuvFile("LOCKED.DIR")), -1);
        EXPECT_EQ(FileExists(dos, nuvFile("SUB.DIR")), 0);
        EXPECT_EQ(FileExists(dos, nuvFile("NONE.DIR")), 0);
        EXPECT_EQ(FileExists(dos, "C:\\NOWHERE\\NONE.DIR"), 0);
    });
}

// A table holding the given entries, marked changed.
void fill(DirectoryTable& table, const std::vector<std::string>& entries) {
    // Clearing first keeps older entries out of the slots that are not set below.
    table.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
        table.setSlot(kFirstEntrySlot + static_cast<int>(i), entries[i]);
    table.LastSlot = static_cast<int16_t>(entries.size() + 6);
    // Starting from -1 lets a test see whether a save cleared the flag.
    table.DirectoryChanged = -1;
}

TEST(DirectoryFile, SaveWritesNonBlankEntriesAsFullLines) {
    PcRig rig;
    // 50 lines of 12 bytes are 600 bytes against 152 for the two new entries, so a save that did
    // not shorten the file would leave old text at the end.
    rig.writeFile(kDir, numberedLines(50));  // longer than what replaces it
    bool saved = false;
    int16_t changed = 1;
    runWithDos(rig, [&](DosServices& dos) {
        DirectoryTable table(kNonResidentSlots);
        table.DirPath = kDir;
        fill(table, {"0123456789", "", std::string(3, '\0'), "Z"});
        // Slot 6 is the third entry. Filled with NULs throughout, it must be left out just like
        // the empty one before it.
        table.fillSlot(6, '\0');
        saved = SaveDirectory(dos, table);
        changed = table.DirectoryChanged;
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(rig.readFile(kDir), PaddedEntry("0123456789") + "\r\n" + PaddedEntry("Z") + "\r\n");
    // Only the directory file itself may remain, with no helper file from the save beside it.
    EXPECT_EQ(hostNamesIn(rig, "C:\\NUV"), std::vector<std::string>{"PHONES.DIR"});
}

TEST(DirectoryFile, SaveOfBlankEntriesGivesAnEmptyFile) {
    PcRig rig;
    rig.writeFile(kDir, "A\r\n");
    runWithDos(rig, [&](DosServices& dos) {
        DirectoryTable table(kNonResidentSlots);
        table.DirPath = kDir;
        // With nothing to write, the old contents must still go: the file stays but has no bytes.
        fill(table, {"", "   "});
        EXPECT_TRUE(SaveDirectory(dos, table));
    });
    EXPECT_TRUE(rig.fileExists(kDir));
    EXPECT_EQ(rig.readFile(kDir), "");
}

TEST(DirectoryFile, SaveCreatesAMissingFile) {
    PcRig rig;
    // Only the folder is made here, so the save has to create the file.
    rig.makeDirectory("C:\\NUV");
    runWithDos(rig, [&](DosServices& dos) {
        DirectoryTable table(kResidentSlots);
        table.DirPath = kDir;
        InstallBuiltInEntry(table);
        EXPECT_TRUE(SaveDirectory(dos, table));
    });
    EXPECT_EQ(rig.readFile(kDir), std::string(kBuiltInEntry) + "\r\n");
    EXPECT_EQ(hostNamesIn(rig, "C:\\NUV"), std::vector<std::string>{"PHONES.DIR"});
}

TEST(DirectoryFile, LoadSaveRoundTripKeepsTheFile) {
    PcRig rig;
    std::string file;
    // 800 padded entries fill the table completely, and lines already in saved form must come back
    // byte for byte.
    for (int i = 0; i < 800; ++i) file += PaddedEntry("E" + std::to_string(i)) + "\r\n";
    rig.writeFile(kDir, file);
    runWithDos(rig, [&](DosServices& dos) {
        DirectoryTable table(kNonResidentSlots);
        table.DirPath = kDir;
        LoadDirectory(dos, table);
        EXPECT_TRUE(SaveDirectory(dos, table));
    });
    EXPECT_EQ(rig.readFile(kDir), file);
}

TEST(DirectoryFile, FailedSaveKeepsTheOldFile) {
    enum class Fault { ReadOnlyTarget, DiskFull, WriteError, WriteProtected, MissingFolder };
    const std::string old = PaddedEntry("OLD ONE") + "\r\n" + PaddedEntry("OLD TWO") + "\r\n";
    for (Fault fault : {Fault::ReadOnlyTarget, Fault::DiskFull, Fault::WriteError,
                        Fault::WriteProtected, Fault::MissingFolder}) {
        SCOPED_TRACE(static_cast<int>(fault));
        PcRig rig;
        rig.writeFile(kDir, old);
        bool saved = true;
        int16_t changed = 0;
        runWithDos(rig, [&](DosServices& dos) {
            DirectoryTable table(kNonResidentSlots);
            // The missing folder is reached through the path alone; the other faults are set on
            // the rig below. In that case the checks on C:\NUV show that nothing was written there
            // instead.
            table.DirPath = fault == Fault::MissingFolder ? "C:\\GONE\\PHONES.DIR" : kDir;
            std::vector<std::string> entries;
            // 200 entries come to 15200 bytes, so the 5000-byte limit is hit in the middle of the
            // writing and not at its start.
            for (int i = 0; i < 200; ++i) entries.push_back("NEW " + std::to_string(i));
            fill(table, entries);
            if (fault == Fault::ReadOnlyTarget) rig.faults().setWritable(rig.hostPath(kDir), false);
            if (fault == Fault::DiskFull) rig.faults().diskFullAfter(5000);
            if (fault == Fault::WriteError) rig.faults().failWrites(EIO);
            if (fault == Fault::WriteProtected) rig.faults().writeProtect(true);
            saved = SaveDirectory(dos, table);
            changed = table.DirectoryChanged;
        });
        rig.faults().clearFaults();
        EXPECT_FALSE(saved);
        // The flag stays set, so the table still counts as having unsaved changes.
        EXPECT_EQ(changed, -1);
        EXPECT_EQ(rig.readFile(kDir), old);
        EXPECT_EQ(hostNamesIn(rig, "C:\\NUV"), std::vector<std::string>{"PHONES.DIR"});
        // The failure is reported by the return value alone; nothing may be printed on the screen.
        EXPECT_EQ(rig.output().text(), "");
    }
}

TEST(DirectoryFile, SaveAfterAFailureSucceeds) {
    PcRig rig;
    rig.writeFile(kDir, "OLD\r\n");
    runWithDos(rig, [&](DosServices& dos) {
        DirectoryTable table(kNonResidentSlots);
        table.DirPath = kDir;
        fill(table, {"NEW"});
        // Ten bytes are not enough for even one 76-byte line. The second save uses the same table
        // without filling it again, so the failure must have left its entries intact.
        rig.faults().diskFullAfter(10);
        EXPECT_FALSE(SaveDirectory(dos, table));
        rig.faults().clearFaults();
        EXPECT_TRUE(SaveDirectory(dos, table));
        EXPECT_EQ(table.DirectoryChanged, 0);
    });
    EXPECT_EQ(rig.readFile(kDir), PaddedEntry("NEW") + "\r\n");
}

TEST(DirectoryFile, SaveOfAFileWithTheTemporaryExtension) {
    PcRig rig;
    // The target already has the extension that a temporary file would get, so the two names could
    // collide. The save must still end with one file holding the new entry.
    const std::string odd = nuvFile("PHONES.$$$");
    rig.writeFile(odd, "OLD\r\n");
    runWithDos(rig, [&](DosServices& dos) {
        DirectoryTable table(kNonResidentSlots);
        table.DirPath = odd;
        fill(table, {"NEW"});
        EXPECT_TRUE(SaveDirectory(dos, table));
    });
    EXPECT_EQ(rig.readFile(odd), PaddedEntry("NEW") + "\r\n");
    EXPECT_EQ(hostNamesIn(rig, "C:\\NUV"), std::vector<std::string>{"PHONES.$$$"});
}

}  // namespace
}  // namespace nuv
