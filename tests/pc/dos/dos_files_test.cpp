/*
 * Checks the DOS file calls against real files in a scratch directory on the host that stands for
 * drive C. Tests prepare files through the rig, act on them through DosServices from inside a
 * loaded program, then read the host files back to see what was really done. Files outlive a
 * program run, while open handles do not. Failures come back as -1 or false, and lastError then
 * gives the DOS code: 2 file not found, 3 path not found, 4 too many open files, 5 access denied,
 * 6 invalid handle, 0x12 no more files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "console/dos_services.h"
#include "support/pc_rig.h"

namespace {

using nuv::DosServices;

// A view of the text, not a copy, so the text has to outlive the span. A literal does.
std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class DosFiles : public ::testing::Test {
  protected:
    // Runs body inside a loaded program, with DOS services on its data segment.
    void inProgram(const std::function<void(DosServices&)>& body) {
        // Each call loads and ends a program of its own, so handles left open by body are gone by
        // the next call.
        nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
            DosServices dos(ctx.machine, {ctx.dataSegment, 0});
            body(dos);
        });
        auto result = rig.run(program, "C:\\NUV\\TEST.EXE");
        // If the load failed, body would not have run and its checks would be passed over in
        // silence; this catches that.
        EXPECT_EQ(result.exec.loadError, 0);
    }

    // Names are sorted because the order in which a host directory is listed is not fixed. A
    // failed search and one without matches both give an empty list; lastError tells them apart.
    std::vector<std::string> find(DosServices& dos, std::string_view pattern, uint16_t attributes) {
        std::vector<std::string> names;
        nuv::FindResult found;
        for (bool more = dos.findFirst(pattern, attributes, found); more;
             more = dos.findNext(found)) {
            names.push_back(found.name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string readAll(DosServices& dos, std::string_view name) {
        int h = dos.open(name, nuv::open_mode::kRead);
        // A marker rather than "", which is what an empty file gives.
        if (h < 0) return "<error>";
        std::string text;
        uint8_t buffer[100];
        // Stops at 0, the end of the file, and also at a negative result, so a read error shows up
        // as missing text.
        for (int n; (n = dos.read(h, buffer)) > 0;) text.append(reinterpret_cast<char*>(buffer), n);
        dos.close(h);
        return text;
    }

    nuvtest::PcRig rig;
};

TEST_F(DosFiles, NamesMatchHostFilesWhateverTheirCase) {
    rig.writeFile("C:\\Home\\User\\Phone.Dir", "entries");
    inProgram([&](DosServices& dos) {
        EXPECT_EQ(readAll(dos, "C:\\HOME\\USER\\PHONE.DIR"), "entries");
        EXPECT_EQ(readAll(dos, "c:\\home\\user\\phone.dir"), "entries");
        EXPECT_EQ(readAll(dos, "C:/Home/USER/phone.DIR"), "entries");
        // Without a drive letter the name still starts at the root of the current drive.
        EXPECT_EQ(readAll(dos, "\\HOME\\USER\\PHONE.DIR"), "entries");
        EXPECT_EQ(readAll(dos, "C:\\HOME\\.\\USER\\..\\USER\\PHONE.DIR"), "entries");
    });
}

TEST_F(DosFiles, NamesFollowHostFilesRenamedMeanwhile) {
    namespace fs = std::filesystem;
    rig.writeFile("C:\\Home\\User\\Phone.Dir", "entries");
    const std::string home = rig.root() + "/Home";
    inProgram([&](DosServices& dos) {
        EXPECT_EQ(readAll(dos, "C:\\HOME\\USER\\PHONE.DIR"), "entries");
        // Other spellings on the host, as another program may leave them.
        fs::rename(home + "/User/Phone.Dir", home + "/User/pHONE.dIR");
        fs::rename(home + "/User", home + "/uSER");
        EXPECT_EQ(readAll(dos, "C:\\HOME\\USER\\PHONE.DIR"), "entries");
        // An entry spelt exactly as asked for wins over the one found before.
        std::ofstream(home + "/uSER/PHONE.DIR") << "exact";
        EXPECT_EQ(readAll(dos, "C:\\HOME\\USER\\PHONE.DIR"), "exact");
        fs::remove(home + "/uSER/PHONE.DIR");
        fs::remove(home + "/uSER/pHONE.dIR");
        // With both spellings gone the open must fail, whatever was found under this name earlier.
        EXPECT_EQ(readAll(dos, "C:\\HOME\\USER\\PHONE.DIR"), "<error>");
    });
}

// The host tells DOS how it spells a program's directory; a spelling that
// is wrong, or no longer right, only means looking the name up again.
TEST_F(DosFiles, SpellingsLearntFromTheHostAreCheckedBeforeUse) {
    namespace fs = std::filesystem;
    rig.writeFile("C:\\Home\\User\\Phone.Dir", "entries");
    rig.dos().learnSpelling(rig.root() + "/Home/User");
    // The file on the host is spelt Home/User/Phone.Dir, so this is the wrong spelling that has to
    // be looked up again.
    rig.dos().learnSpelling(rig.root() + "/HOME/USER/PHONE.DIR");
    inProgram([&](DosServices& dos) {
        EXPECT_EQ(readAll(dos, "C:\\HOME\\USER\\PHONE.DIR"), "entries");
        fs::rename(rig.root() + "/Home/User", rig.root() + "/Home/uSER");
        EXPECT_EQ(readAll(dos, "C:\\HOME\\USER\\PHONE.DIR"), "entries");
    });
}

TEST_F(DosFiles, RelativeNamesStartAtTheCurrentDirectory) {
    // This test needs another current directory, so it uses its own rig rather than the fixture's.
    nuvtest::PcRig inSubdirectory({.currentDirectory = "\\WORK"});
    inSubdirectory.writeFile("C:\\WORK\\HERE.TXT", "here");
    inSubdirectory.writeFile("C:\\TOP.TXT", "top");
    EXPECT_EQ(inSubdirectory.dos().currentDirectory(), "C:\\WORK");
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        DosServices dos(ctx.machine, {ctx.dataSegment, 0});
        EXPECT_EQ(readAll(dos, "HERE.TXT"), "here");
        EXPECT_EQ(readAll(dos, "..\\TOP.TXT"), "top");
        // A drive letter without a backslash is still relative: the name means C:\WORK\TOP.TXT,
        // which does not exist.
        EXPECT_EQ(readAll(dos, "C:TOP.TXT"), "<error>");
    });
    inSubdirectory.run(program, "C:\\WORK\\TEST.EXE");
}

TEST_F(DosFiles, NothingResolvesOutsideTheRoot) {
    rig.writeFile("C:\\SUB\\A.TXT", "a");
    std::filesystem::path outside = std::filesystem::path(rig.root()).parent_path();
    inProgram([&](DosServices& dos) {
        // The fourth name climbs above the root and comes back through the root's own directory
        // name, so it would reach the real file if ".." could leave the root. The fifth is given
        // with its length to keep the zero byte inside it; it must be refused whole, not cut down
        // to C:\SUB\A.TXT, which exists.
        for (std::string name : std::vector<std::string>{
                 "C:\\..\\A.TXT", "..\\A.TXT", "C:\\SUB\\..\\..\\A.TXT",
                 "C:\\SUB\\..\\..\\" + std::filesystem::path(rig.root()).filename().string() +
                     "\\SUB\\A.TXT",
                 std::string("C:\\SUB\\A.TXT\0X", 15), "D:\\A.TXT"}) {
            SCOPED_TRACE(name);
            EXPECT_LT(dos.open(name, nuv::open_mode::kRead), 0);
            EXPECT_LT(dos.create(name), 0);
        }
        // The contents show that none of the refused create calls emptied the file.
        EXPECT_EQ(readAll(dos, "C:\\SUB\\A.TXT"), "a");
    });
    EXPECT_FALSE(std::filesystem::exists(outside / "A.TXT"));
}

TEST_F(DosFiles, LinksLeadingOutOfTheRootAreRefused) {
    // A second rig supplies a directory outside the first one's root for the links to point at.
    nuvtest::PcRig other;
    other.writeFile("C:\\SECRET.TXT", "secret");
    rig.writeFile("C:\\INSIDE.TXT", "inside");
    std::filesystem::create_directory_symlink(other.root(), rig.hostPath("C:\\OUT"));
    std::filesystem::create_symlink(other.hostPath("C:\\SECRET.TXT"), rig.hostPath("C:\\LINK.TXT"));
    // A link is judged by where it leads: this one stays inside the root and can be read.
    std::filesystem::create_symlink(rig.hostPath("C:\\INSIDE.TXT"), rig.hostPath("C:\\SAME.TXT"));
    inProgram([&](DosServices& dos) {
        EXPECT_EQ(readAll(dos, "C:\\OUT\\SECRET.TXT"), "<error>");
        EXPECT_EQ(readAll(dos, "C:\\LINK.TXT"), "<error>");
        EXPECT_EQ(dos.create("C:\\OUT\\NEW.TXT"), -1);
        EXPECT_EQ(readAll(dos, "C:\\SAME.TXT"), "inside");
    });
    EXPECT_FALSE(other.fileExists("C:\\NEW.TXT"));
}

TEST_F(DosFiles, FindGivesOnlyEightDotThreeFilesInUpperCase) {
    // Those left out of the results have a base name over eight characters, a second dot, an
    // extension over three characters or no base name at all.
    for (const char* name : {"NUV.DIR", "work.dir", "Mixed.Dir", "longername.dir", "a.b.dir",
                             "x.dirx", "two words.dir", ".dir", "NUV.CNF", "README"}) {
        rig.writeFile(std::string("C:\\P\\") + name, "x");
    }
    rig.makeDirectory("C:\\P\\SUB.DIR");
    inProgram([&](DosServices& dos) {
        EXPECT_EQ(find(dos, "C:\\P\\*.DIR", nuv::attr::kAnyFile),
                  (std::vector<std::string>{"MIXED.DIR", "NUV.DIR", "WORK.DIR"}));
        EXPECT_EQ(
            find(dos, "C:\\P\\*.*", nuv::attr::kAnyFile),
            (std::vector<std::string>{"MIXED.DIR", "NUV.CNF", "NUV.DIR", "README", "WORK.DIR"}));
        EXPECT_EQ(find(dos, "C:\\P\\NUV.???", nuv::attr::kAnyFile),
                  (std::vector<std::string>{"NUV.CNF", "NUV.DIR"}));
        EXPECT_EQ(find(dos, "c:\\p\\nuv.cnf", nuv::attr::kAnyFile),
                  (std::vector<std::string>{"NUV.CNF"}));
        // Directories only when asked for, then with "." and ".." in a subdirectory.
        EXPECT_EQ(find(dos, "C:\\P\\*.DIR", nuv::attr::kAnyFile | nuv::attr::kDirectory),
                  (std::vector<std::string>{"MIXED.DIR", "NUV.DIR", "SUB.DIR", "WORK.DIR"}));
        // "." sorts before the letters and before "..", so it is the first name in the list.
        EXPECT_EQ(find(dos, "C:\\P\\*.*", nuv::attr::kDirectory).front(), ".");
        EXPECT_TRUE(find(dos, "C:\\P\\SUB.DIR", nuv::attr::kAnyFile).empty());
        EXPECT_TRUE(find(dos, "C:\\P\\*.TXT", nuv::attr::kAnyFile).empty());
        EXPECT_TRUE(find(dos, "C:\\NONE\\*.*", nuv::attr::kAnyFile).empty());
        // The code belongs to the search just above: the directory is missing, which differs from
        // finding no match in one that exists.
        EXPECT_EQ(dos.lastError(), 3);
    });
}

TEST_F(DosFiles, FindFillsTheDtaAsDosDoes) {
    rig.writeFile("C:\\NUV.LOG", std::string(1234, 'x'));
    inProgram([&](DosServices& dos) {
        nuv::FindResult found;
        ASSERT_TRUE(dos.findFirst("C:\\NUV.LOG", nuv::attr::kAnyFile, found));
        EXPECT_EQ(found.size, 1234u);
        pc::FarPtr dta = dos.getDta();
        pc::Memory& mem = rig.machine().memory();
        // Offsets in the find record: attributes at 0x15, date at 0x18, size at 0x1A, the name
        // ending in a zero byte at 0x1E.
        EXPECT_EQ(mem.read8(dta.linear() + 0x15), nuv::attr::kArchive);
        EXPECT_EQ(mem.read32(dta.linear() + 0x1A), 1234u);
        EXPECT_EQ(mem.readAsciiz(dta.linear() + 0x1E), "NUV.LOG");
        uint16_t date = mem.read16(dta.linear() + 0x18);
        // The top seven bits of a DOS date count the years from 1980, so 2020 is stored as 40.
        EXPECT_GE(date >> 9, 2020 - 1980);  // a file made today
        EXPECT_FALSE(dos.findNext(found));
        EXPECT_EQ(dos.lastError(), 0x12);
    });
}

TEST_F(DosFiles, CreatedFilesGetTheArchiveAttribute) {
    inProgram([&](DosServices& dos) {
        int h = dos.create("C:\\NEW.DIR");
        ASSERT_GE(h, 0);
        dos.close(h);
        uint16_t attributes = 0;
        ASSERT_TRUE(dos.getAttributes("C:\\NEW.DIR", attributes));
        EXPECT_EQ(attributes, nuv::attr::kArchive);
        nuv::FindResult found;
        ASSERT_TRUE(dos.findFirst("C:\\NEW.DIR", nuv::attr::kAnyFile, found));
        EXPECT_EQ(found.attributes, nuv::attr::kArchive);
        EXPECT_EQ(found.size, 0u);
    });
    EXPECT_TRUE(rig.fileExists("C:\\NEW.DIR"));
}

TEST_F(DosFiles, CreateTruncatesAnExistingFile) {
    rig.writeFile("C:\\OLD.DIR", "old contents");
    inProgram([&](DosServices& dos) {
        // The lower-case name has to find OLD.DIR. As "new" is shorter than the old contents, a
        // file that wasn't cut would keep a tail of them.
        int h = dos.create("c:\\old.dir");
        ASSERT_GE(h, 0);
        dos.write(h, bytesOf("new"));
        dos.close(h);
    });
    EXPECT_EQ(rig.readFile("C:\\OLD.DIR"), "new");
    EXPECT_FALSE(rig.fileExists("C:\\old.dir"));  // the existing host name is kept
}

TEST_F(DosFiles, FileWithoutWritePermissionIsReadOnly) {
    rig.writeFile("C:\\NUV.CNF", "settings");
    ::chmod(rig.hostPath("C:\\NUV.CNF").c_str(), 0444);
    inProgram([&](DosServices& dos) {
        uint16_t attributes = 0;
        ASSERT_TRUE(dos.getAttributes("C:\\NUV.CNF", attributes));
        // The read-only bit mirrors the missing write permission of the host file.
        EXPECT_EQ(attributes, nuv::attr::kReadOnly | nuv::attr::kArchive);
        nuv::FindResult found;
        ASSERT_TRUE(dos.findFirst("C:\\NUV.CNF", nuv::attr::kAnyFile, found));
        EXPECT_EQ(found.attributes, nuv::attr::kReadOnly | nuv::attr::kArchive);

        // Opening for writing, creating over the file and deleting it are all refused; reading
        // still works.
        for (uint8_t mode : {nuv::open_mode::kWrite, nuv::open_mode::kReadWrite}) {
            EXPECT_EQ(dos.open("C:\\NUV.CNF", mode), -1);
            EXPECT_EQ(dos.lastError(), 5);
        }
        EXPECT_EQ(dos.create("C:\\NUV.CNF"), -1);
        EXPECT_EQ(dos.lastError(), 5);
        EXPECT_FALSE(dos.remove("C:\\NUV.CNF"));
        EXPECT_EQ(readAll(dos, "C:\\NUV.CNF"), "settings");

        // Setting attributes without the read-only bit makes the file writable again, so the open
        // that failed above now succeeds.
        ASSERT_TRUE(dos.setAttributes("C:\\NUV.CNF", nuv::attr::kArchive));
        int h = dos.open("C:\\NUV.CNF", nuv::open_mode::kReadWrite);
        EXPECT_GE(h, 0);
        dos.close(h);
        ASSERT_TRUE(dos.setAttributes("C:\\NUV.CNF", nuv::attr::kReadOnly));
        EXPECT_EQ(dos.open("C:\\NUV.CNF", nuv::open_mode::kWrite), -1);
    });
}

TEST_F(DosFiles, ReadsEndShortAndSeeksFromEitherEnd) {
    rig.writeFile("C:\\DATA.BIN", "0123456789");
    inProgram([&](DosServices& dos) {
        int h = dos.open("C:\\DATA.BIN", nuv::open_mode::kReadWrite);
        ASSERT_GE(h, 0);
        uint8_t buffer[8];
        // Origin 2 counts from the end: 10 - 3 = 7. The buffer has room for 8 bytes, but only 3
        // are left to read.
        EXPECT_EQ(dos.seek(h, -3, 2), 7);
        EXPECT_EQ(dos.read(h, buffer), 3);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "789");
        EXPECT_EQ(dos.read(h, buffer), 0);
        EXPECT_EQ(dos.seek(h, 2, 0), 2);
        EXPECT_EQ(dos.write(h, bytesOf("ab")), 2);
        // Moving by 0 from the current position, origin 1, reports it: the write of two bytes at 2
        // has left it at 4. The empty write then cuts the file there, which leaves "01ab".
        EXPECT_EQ(dos.seek(h, 0, 1), 4);
        // A write of nothing cuts the file at the current position.
        EXPECT_EQ(dos.write(h, {}), 0);
        EXPECT_TRUE(dos.close(h));
        EXPECT_FALSE(dos.close(h));
        EXPECT_EQ(dos.lastError(), 6);
    });
    EXPECT_EQ(rig.readFile("C:\\DATA.BIN"), "01ab");
}

TEST_F(DosFiles, LargeTransfersGoThroughTheTransferAreaInPieces) {
    std::string big;
    // The letters repeat every 23 bytes, which doesn't divide the usual power-of-two piece sizes,
    // so a piece lost, doubled or out of place would change the text.
    for (int i = 0; i < 20000; ++i) big.push_back(static_cast<char>('A' + i % 23));
    inProgram([&](DosServices& dos) {
        int h = dos.create("C:\\BIG.DAT");
        EXPECT_EQ(dos.write(h, bytesOf(big)), 20000);
        dos.close(h);
        EXPECT_EQ(readAll(dos, "C:\\BIG.DAT"), big);
    });
    EXPECT_EQ(rig.readFile("C:\\BIG.DAT"), big);
}

TEST_F(DosFiles, FullDiskGivesAShortWrite) {
    inProgram([&](DosServices& dos) {
        int h = dos.create("C:\\NUV.LOG");
        ASSERT_GE(h, 0);
        rig.faults().diskFullAfter(10);
        // Of the 16 bytes the first 10 fit; the next write finds no room and moves none.
        EXPECT_EQ(dos.write(h, bytesOf("0123456789abcdef")), 10);
        EXPECT_EQ(dos.write(h, bytesOf("more")), 0);
        EXPECT_EQ(dos.lastError(), 0);  // no error: DOS only moves fewer bytes
        EXPECT_TRUE(dos.close(h));
        rig.faults().clearFaults();
    });
    EXPECT_EQ(rig.readFile("C:\\NUV.LOG"), "0123456789");
}

TEST_F(DosFiles, RenameNeverReplacesAFile) {
    rig.writeFile("C:\\A.DIR", "a");
    rig.writeFile("C:\\B.DIR", "b");
    inProgram([&](DosServices& dos) {
        EXPECT_FALSE(dos.rename("C:\\A.DIR", "C:\\B.DIR"));
        EXPECT_EQ(dos.lastError(), 5);
        // The same target in other letters: the check for an existing file must ignore case as
        // well.
        EXPECT_FALSE(dos.rename("C:\\A.DIR", "c:\\b.dir"));
        EXPECT_FALSE(dos.rename("C:\\MISSING.DIR", "C:\\C.DIR"));
        // The code is that of the missing source just above.
        EXPECT_EQ(dos.lastError(), 2);
        EXPECT_TRUE(dos.rename("c:\\a.dir", "C:\\C.DIR"));
    });
    EXPECT_EQ(rig.readFile("C:\\B.DIR"), "b");
    EXPECT_EQ(rig.readFile("C:\\C.DIR"), "a");
    EXPECT_FALSE(rig.fileExists("C:\\A.DIR"));
}

TEST_F(DosFiles, DeleteRemovesFilesButNotDirectories) {
    rig.writeFile("C:\\GONE.TXT", "x");
    rig.makeDirectory("C:\\KEEP");
    inProgram([&](DosServices& dos) {
        EXPECT_TRUE(dos.remove("c:\\gone.txt"));
        EXPECT_FALSE(dos.remove("C:\\GONE.TXT"));
        // The first call removed the file, so the second finds nothing.
        EXPECT_EQ(dos.lastError(), 2);
        EXPECT_FALSE(dos.remove("C:\\KEEP"));
        // A pattern is not expanded: this call deletes by one exact name.
        EXPECT_FALSE(dos.remove("C:\\*.*"));
    });
    EXPECT_FALSE(rig.fileExists("C:\\GONE.TXT"));
    EXPECT_TRUE(rig.fileExists("C:\\KEEP"));
}

TEST_F(DosFiles, DirectoriesCannotBeOpenedOrCreatedOver) {
    rig.makeDirectory("C:\\SUB");
    inProgram([&](DosServices& dos) {
        EXPECT_EQ(dos.open("C:\\SUB", nuv::open_mode::kRead), -1);
        EXPECT_EQ(dos.lastError(), 5);
        EXPECT_EQ(dos.create("C:\\SUB"), -1);
        EXPECT_EQ(dos.open("C:\\SUB\\NONE.TXT", nuv::open_mode::kRead), -1);
        // The directory exists and only the file is missing, hence 2; below, the directory itself
        // is missing, hence 3.
        EXPECT_EQ(dos.lastError(), 2);
        EXPECT_EQ(dos.open("C:\\NONE\\NONE.TXT", nuv::open_mode::kRead), -1);
        EXPECT_EQ(dos.lastError(), 3);
    });
}

TEST_F(DosFiles, StandardHandlesWriteToStandardOutput) {
    inProgram([&](DosServices& dos) {
        dos.writeStandardOutput("one ");
        // Handle 2 is standard error, which ends up in the same output as handle 1.
        EXPECT_EQ(dos.write(2, bytesOf("two ")), 4);
        pc::Registers r;
        r.setAh(0x09);
        r.ds = rig.dos().currentPsp();
        // Offset 0x100 lies just past the 256 bytes of the PSP, so the text doesn't overwrite it.
        r.dx = 0x100;
        // Function 09h prints up to the '$', so what follows it must not appear in the output.
        rig.machine().memory().writeAsciiz(pc::FarPtr{r.ds, r.dx}.linear(), "three\r\n$ignored");
        rig.machine().interrupt(0x21, r);
        r = {};
        r.setAh(0x02);
        r.setDl('!');
        rig.machine().interrupt(0x21, r);
        // The handles a program starts with: CON three times, AUX and PRN.
        for (uint16_t h = 0; h < 5; ++h) {
            pc::Registers info;
            // Function 4400h returns device information in DX, where bit 7 is set for a character
            // device and clear for a file.
            info.ax = 0x4400;
            info.bx = h;
            rig.machine().interrupt(0x21, info);
            EXPECT_FALSE(info.carry()) << h;
            EXPECT_TRUE(info.dx & 0x80) << h;
        }
    });
    EXPECT_EQ(rig.output().text(), "one two three\r\n!");
}

TEST_F(DosFiles, ProcessHandlesRunOutAtTwenty) {
    rig.writeFile("C:\\A.TXT", "a");
    inProgram([&](DosServices& dos) {
        std::vector<int> handles;
        for (int i = 0; i < 15; ++i)
            handles.push_back(dos.open("C:\\A.TXT", nuv::open_mode::kRead));
        // Handles 0 to 4 are taken from the start, so 15 opens fill 5 to 19 and the next one
        // fails.
        EXPECT_EQ(handles.front(), 5);
        EXPECT_EQ(handles.back(), 19);
        EXPECT_EQ(dos.open("C:\\A.TXT", nuv::open_mode::kRead), -1);
        EXPECT_EQ(dos.lastError(), 4);
        dos.close(7);
        // The lowest free number is given out, here the one just closed.
        EXPECT_EQ(dos.open("C:\\A.TXT", nuv::open_mode::kRead), 7);
    });
}

TEST_F(DosFiles, FilesLeftOpenAreClosedWhenTheProgramEnds) {
    inProgram([&](DosServices& dos) {
        int h = dos.create("C:\\OPEN.TXT");
        // The handle is left open on purpose: ending the program has to close it and keep the
        // data.
        dos.write(h, bytesOf("kept"));
    });
    inProgram([&](DosServices& dos) {
        // The handle number is free again in the next program.
        EXPECT_EQ(dos.open("C:\\OPEN.TXT", nuv::open_mode::kRead), 5);
    });
    EXPECT_EQ(rig.readFile("C:\\OPEN.TXT"), "kept");
}

TEST_F(DosFiles, CommitFlushesAFile) {
    inProgram([&](DosServices& dos) {
        int h = dos.create("C:\\SAFE.TXT");
        dos.write(h, bytesOf("data"));
        EXPECT_TRUE(dos.commit(h));
        // Read from the host while the handle is still open, so the data got there by the commit
        // and not by the close.
        EXPECT_EQ(rig.readFile("C:\\SAFE.TXT"), "data");
        dos.close(h);
        EXPECT_FALSE(dos.commit(h));
    });
}

}  // namespace
