/*
 * Checks choosing another directory file in the dialer window with F2, by typing a name or by
 * picking from the list that Enter opens on an empty name. A test queues its key strokes, calls
 * run(), and then reads the screen, the table in memory and the files on the rig's disk, so files
 * and keys must be set up before run(). The fixture starts with TEST.DIR loaded and puts files
 * with other entries beside it, so a load shows in the entries. The last test calls the
 * file-finding functions directly, without the window.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialer/dialer_window_rig.h"
#include "dialer/file_selection.h"
#include "dialer/window_layout.h"
#include "support/dos_program.h"

namespace nuvtest::directory {
namespace {

const std::vector<std::string> kTest = {Entry("TT", "Test Person", "", "555-0001")};
const std::vector<std::string> kWork = {Entry("WW", "Work Mate", "Office", "555-0002"),
                                        Entry("WX", "Work Boss", "Office", "555-0003")};
const std::vector<std::string> kHome = {Entry("HH", "Home Sweet", "", "555-0004")};

// A DOS name has at most 8 + 1 + 3 = 12 characters, the width of the name field and of a list
// cell. resize() fills "work.dir" with four blanks, and would cut off a longer name.
std::string Padded(std::string name) {
    name.resize(12, ' ');
    return name;
}

// The label is 22 characters, the two dots add 2 and the field 12, which makes the 36 that the
// tests read from column 10. The dots are then in columns 32 and 45 and the name in columns 33 to
// 44.
std::string NamePrompt(std::string_view name) {
    std::string prompt = "Load Directory File   ";
    prompt += nuv::cp437::kMiddleDot;
    prompt += Padded(std::string(name));
    prompt += nuv::cp437::kMiddleDot;
    return prompt;
}

// Together with the rig's own TEST.DIR, three files match *.DIR. NOTES.TXT and the directory
// OLD.DIR must stay out of the list.
class FileSelection : public ::testing::Test {
  protected:
    FileSelection() : rig(kTest) {
        rig.writeFile("WORK.DIR", DirectoryFile(kWork));
        rig.writeFile("HOME.DIR", DirectoryFile(kHome));
        rig.writeFile("NOTES.TXT", DirectoryFile(kHome));
        rig.rig.makeDirectory("C:\\NUV\\OLD.DIR");  // a directory is not a file
    }
    DialerWindowRig rig;
};

TEST_F(FileSelection, PromptKeyLineAndModeWord) {
    rig.keys().press("F2").type("wo");
    rig.run();
    EXPECT_EQ(rig.modeWord(), "Dir ");
    EXPECT_EQ(rig.text(20, 10, 36), NamePrompt("wo"));
    EXPECT_EQ(rig.text(19, 3, 76), std::string(76, nuv::cp437::kHorizontal));
    for (int column = 33; column <= 44; ++column) EXPECT_EQ(rig.attribute(20, column), kEdit);
    // Columns 65 to 68 tell what Enter does at the moment: List at the name, Load in the list,
    // Dial while browsing.
    EXPECT_EQ(rig.text(25, 65, 4), "List");
    // The browse key names lose their highlights up to column 53; Esc keeps it.
    for (int column = 1; column <= 53; ++column) EXPECT_EQ(rig.attribute(25, column), kGeneral);
    EXPECT_EQ(rig.attribute(25, 61), kKeys);
    EXPECT_EQ(rig.attribute(25, 71), kKeys);
}

// The typed part keeps its case and .DIR is added in capitals, so the table holds "work.DIR". The
// window shows the path in lower case, 15 characters and 19 blanks to fill its 34.
TEST_F(FileSelection, TypedNameGetsTheDirExtensionAndLoads) {
    rig.keys().press("Down").press("F2").type("work").press("Enter");
    rig.run();
    EXPECT_EQ(rig.table().DirFile, "work.DIR");
    EXPECT_EQ(rig.table().DirPath, "C:\\NUV\\work.DIR");
    EXPECT_EQ(rig.entries(), kWork);
    EXPECT_EQ(rig.current(), 0);
    EXPECT_EQ(rig.table().DirectoryChanged, 0);
    EXPECT_EQ(rig.modeWord(), "View");
    EXPECT_EQ(rig.text(15, 19, 34), "c:\\nuv\\work.dir" + std::string(19, ' '));
    EXPECT_EQ(rig.text(20, 4, 74), kWork[0]);
    EXPECT_EQ(rig.text(25, 3, 6), "F1:Hlp");
    EXPECT_EQ(rig.text(25, 61, 8), "Rtn:Dial");
}

// Leading blanks are dropped. The lower-case name still finds NOTES.TXT because DOS names ignore
// case.
TEST_F(FileSelection, TypedNameWithAnExtensionIsTakenAsItIs) {
    rig.keys().press("F2").type("  notes.txt").press("Enter");
    rig.run();
    EXPECT_EQ(rig.table().DirFile, "notes.txt");
    EXPECT_EQ(rig.entries(), kHome);
}

TEST_F(FileSelection, MissingFileIsReportedAndTheNameKept) {
    rig.keys().press("F2").type("nothere").press("Enter");
    rig.run();
    std::string message = "File Not Found  ";
    message += nuv::cp437::kSolidSquare;
    message += "  Press Any Key";
    EXPECT_EQ(rig.text(20, 10, 32), message);
    EXPECT_EQ(rig.entries(), kTest);
}

TEST_F(FileSelection, AfterNotFoundAnyKeyReturnsToTheFieldWithTheName) {
    // The x only dismisses the message; if it reached the field, the name would no longer read
    // "nothere".
    rig.keys().press("F2").type("nothere").press("Enter").press("x");
    rig.run();
    EXPECT_EQ(rig.text(20, 10, 36), NamePrompt("nothere"));
    // cursorColumn counts from 0, the rig's columns from 1. Column 33 is the first cell of the
    // field, so the cursor is at the start of the kept name, not behind it.
    EXPECT_EQ(rig.rig.screen().cursorColumn + 1, 33);
    EXPECT_EQ(rig.text(25, 65, 4), "List");
}

TEST_F(FileSelection, EscAtTheNameLeavesWithoutLoading) {
    // WORK.DIR exists, so loading it by mistake would show in the entries.
    rig.keys().press("F2").type("work").press("Esc");
    rig.run();
    EXPECT_EQ(rig.entries(), kTest);
    EXPECT_EQ(rig.table().DirFile, "TEST.DIR");
    EXPECT_EQ(rig.modeWord(), "View");
    EXPECT_EQ(rig.text(20, 4, 74), kTest[0]);
}

TEST_F(FileSelection, ThreeFilesAreListedInLowerCaseInTheOrderDosFindsThem) {
    rig.keys().press("F2").press("Enter");
    rig.run();
    EXPECT_EQ(rig.text(22, 4, 6), "Dir : ");
    EXPECT_EQ(rig.attribute(22, 4), kHighlight);
    // DOS hands the names out sorted; they are shown as found.
    EXPECT_EQ(rig.text(22, 10, 12), Padded("home.dir"));
    EXPECT_EQ(rig.text(23, 10, 12), Padded("test.dir"));
    EXPECT_EQ(rig.text(22, 24, 12), Padded("work.dir"));
    // Names fill two rows downwards, then go on 14 columns to the right. A fourth name would stand
    // in this cell, so blanks here show that NOTES.TXT and OLD.DIR were left out.
    EXPECT_EQ(rig.text(23, 24, 12), std::string(12, ' '));
    EXPECT_EQ(rig.attribute(22, 10), kBar);
    EXPECT_EQ(rig.attribute(23, 10), kGeneral);
    EXPECT_EQ(rig.attribute(22, 24), kGeneral);
    EXPECT_EQ(rig.text(25, 65, 4), "Load");
    EXPECT_EQ(rig.text(23, 4, 74).substr(0, 6), std::string(6, ' '));
}

TEST_F(FileSelection, ChosenFileIsLoadedUnderItsLowerCaseName) {
    // Right moves by a whole column, which is two files: from home.dir, the first, to work.dir,
    // the third.
    rig.keys().press("F2").press("Enter").press("Right").press("Enter");
    rig.run();
    EXPECT_EQ(rig.table().DirFile, "work.dir");
    EXPECT_EQ(rig.table().DirPath, "C:\\NUV\\work.dir");
    EXPECT_EQ(rig.entries(), kWork);
    EXPECT_EQ(rig.modeWord(), "View");
    // The list rows are the list window again.
    EXPECT_EQ(rig.text(22, 4, 74), std::string(74, '\0'));
    for (int column = 4; column <= 78; ++column) EXPECT_EQ(rig.attribute(22, column), kGeneral);
}

// Loading TEST.DIR again gives the same entries, so it is DirFile, going from "TEST.DIR" to
// "test.dir", that proves the load. It also shows that x and F1 neither moved the bar nor closed
// the list.
TEST_F(FileSelection, OtherKeysInTheListAreIgnored) {
    rig.keys().press("F2").press("Enter").press("Down").press("x").press("F1").press("Enter");
    rig.run();
    EXPECT_EQ(rig.table().DirFile, "test.dir");
    EXPECT_EQ(rig.entries(), kTest);
}

TEST_F(FileSelection, EscInTheListGoesBackToTheName) {
    rig.keys().press("F2").press("Enter").press("Down").press("Esc");
    rig.run();
    EXPECT_EQ(rig.text(20, 10, 36), NamePrompt(""));
    EXPECT_EQ(rig.text(25, 65, 4), "List");
    // Down had put the bar on row 23, so this is the row where it would be left behind.
    for (int column = 4; column <= 78; ++column) EXPECT_EQ(rig.attribute(23, column), kGeneral);
    EXPECT_EQ(rig.table().DirFile, "TEST.DIR");
}

TEST_F(FileSelection, ChangesAreOfferedForSavingBeforeTheNewFileLoads) {
    // F7 edits the current entry: XY overwrites its first two characters, TT, and Esc ends the
    // edit with the change kept in memory only.
    rig.keys().press("F7").type("XY").press("Esc").press("F2").type("home").press("Enter");
    rig.run();
    EXPECT_EQ(rig.text(20, 10, 22), "Save Directory (y/n) ?");
    EXPECT_EQ(rig.entries()[0].substr(0, 2), "XY");  // not loaded yet
}

TEST_F(FileSelection, YesSavesTheOldDirectoryThenLoads) {
    rig.keys().press("F7").type("XY").press("Esc").press("F2").type("home").press("Enter");
    rig.keys().press("y");
    rig.run();
    std::string saved = kTest[0];
    saved.replace(0, 2, "XY");
    // The edited entry must go to the old file, TEST.DIR, although HOME.DIR has replaced it in the
    // table by the time this is checked.
    EXPECT_EQ(rig.file("TEST.DIR"), DirectoryFile({saved}));
    EXPECT_EQ(rig.entries(), kHome);
    EXPECT_EQ(rig.table().DirectoryChanged, 0);
}

TEST_F(FileSelection, NoLosesTheChangesAndStillLoads) {
    rig.keys().press("F7").type("XY").press("Esc").press("F2").type("home").press("Enter");
    rig.keys().press("n");
    rig.run();
    EXPECT_EQ(rig.file("TEST.DIR"), DirectoryFile(kTest));
    EXPECT_EQ(rig.entries(), kHome);
    EXPECT_EQ(rig.table().DirectoryChanged, 0);
}

// Naming the file already in use is no shortcut: it is read again, which brings back TT in place
// of the discarded XY.
TEST_F(FileSelection, ChoosingTheLoadedFileReloadsItFromDisk) {
    rig.keys().press("F7").type("XY").press("Esc").press("F2").type("test").press("Enter");
    rig.keys().press("n");
    rig.run();
    EXPECT_EQ(rig.entries(), kTest);
}

// GoogleTest does not let TEST and TEST_F share a suite, hence the separate suite name. These
// tests also need a disk without the fixture's extra files.
TEST(FileSelectionList, TwelveFilesScrollByOneColumn) {
    DialerWindowRig rig(kTest);
    for (int i = 1; i <= 11; ++i) {
        rig.writeFile("F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".DIR",
                      DirectoryFile(kHome));
    }
    // Sorted: f01.dir .. f11.dir, then test.dir as the twelfth.
    rig.keys().press("F2").press("Enter");
    // The bar starts on file 1, so ten Downs take it to file 11. Only ten names fit, in five
    // columns of two, so the list moves on by one column and shows files 3 to 12.
    for (int i = 0; i < 10; ++i) rig.keys().press("Down");
    rig.run();
    const int columns[] = {10, 24, 38, 52, 66};
    for (int k = 0; k < 10; ++k) {
        int item = 3 + k;
        std::string name =
            item == 12 ? "test.dir"
                       : "f" + std::string(item < 10 ? "0" : "") + std::to_string(item) + ".dir";
        // Cells count down first, then across: file 11 is k = 8, at row 22, column 66, and file 12
        // is k = 9, just below it.
        int row = 22 + k % 2;
        int column = columns[k / 2];
        EXPECT_EQ(rig.text(row, column, 12), Padded(name)) << "item " << item;
        EXPECT_EQ(rig.attribute(row, column), item == 11 ? kBar : kGeneral) << "item " << item;
    }
}

TEST(FileSelectionList, NoDirFilesMeansEnterDoesNothing) {
    DialerWindowRig rig(kTest);
    // The rig's own TEST.DIR is the only match for *.DIR here, so it has to go before run() for
    // the list to have nothing to show.
    std::filesystem::remove(rig.rig.hostPath("C:\\NUV\\TEST.DIR"));
    rig.keys().press("F2").press("Enter");
    rig.run();
    EXPECT_EQ(rig.text(20, 10, 36), NamePrompt(""));
    EXPECT_EQ(rig.text(25, 65, 4), "List");
    EXPECT_NE(rig.text(22, 4, 5), "Dir :");
}

TEST(FileSelectionList, CountAndReadTheNamesDosFinds) {
    PcRig rig;
    rig.writeFile("C:\\NUV\\B.DIR", "");
    rig.writeFile("C:\\NUV\\A.DIR", "x");
    rig.writeFile("C:\\NUV\\A.TXT", "x");
    rig.makeDirectory("C:\\NUV\\SUB.DIR");
    runWithDos(
        rig,
        [](nuv::DosServices& dos) {
            // The empty B.DIR counts, the directory SUB.DIR does not. A path that does not exist
            // gives 0, just like a pattern without a match.
            EXPECT_EQ(nuv::CountFiles(dos, "C:\\NUV\\*.DIR"), 2);
            EXPECT_EQ(nuv::CountFiles(dos, "C:\\NOWHERE\\*.DIR"), 0);
            EXPECT_EQ(nuv::CountFiles(dos, "C:\\NUV\\*.XYZ"), 0);
            std::vector<std::string> list(3, "?");
            // Element 0 passes the pattern in and the names come back from element 1 on, so a list
            // needs one element more than the names wanted. They arrive in capitals, padded to 12,
            // and A.DIR comes first although B.DIR was written first.
            list[0] = "C:\\NUV\\*.DIR";
            EXPECT_EQ(nuv::ReadFileNames(dos, list), 2);
            EXPECT_EQ(list[1], Padded("A.DIR"));
            EXPECT_EQ(list[2], Padded("B.DIR"));
            // A list shorter than the files found takes as many as fit.
            std::vector<std::string> shorter = {"C:\\NUV\\*.DIR", "?"};
            EXPECT_EQ(nuv::ReadFileNames(dos, shorter), 1);
            EXPECT_EQ(shorter[1], Padded("A.DIR"));
        },
        "", "C:\\NUV\\CALLS.EXE");
}

}  // namespace
}  // namespace nuvtest::directory
