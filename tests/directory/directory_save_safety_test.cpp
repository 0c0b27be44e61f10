// The directory file under faults: a kill at any step of a save, files that
// are links or not files at all, a file that cannot be read.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "directory/directory_file.h"
#include "entries/directory_table.h"
#include "host/posix_file_system.h"
#include "support/dos_program.h"

namespace nuv {
namespace {

namespace fs = std::filesystem;
using nuvtest::DirectoryFile;
using nuvtest::nuvFile;
using nuvtest::PaddedEntry;
using nuvtest::PcRig;
using nuvtest::runWithDos;

const std::string kDir = nuvFile("PHONES.DIR");

// Counting starts at 1, so numbered("OLD ", 2) gives "OLD 1" and "OLD 2". Each goes through
// PaddedEntry so that a list compares directly with the full-width slots read back from a table.
std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> entries;
    for (int i = 1; i <= count; ++i) entries.push_back(PaddedEntry(prefix + std::to_string(i)));
    return entries;
}

const std::vector<std::string> kOld = numbered("OLD ", 12);
const std::vector<std::string> kNew = numbered("NEW ", 13);

// Thrown from the file system's hook: the program dies at that call.
struct Killed {};

// The last entry sits three slots before LastSlot: 12 entries give a LastSlot of 18, and the loop
// ends at slot 15. An empty table has 6, so the loop ends before it begins.
std::vector<std::string> entriesOf(const DirectoryTable& table) {
    std::vector<std::string> entries;
    for (int s = kFirstEntrySlot; s <= table.LastSlot - 3; ++s) entries.emplace_back(table.slot(s));
    return entries;
}

// clear resets LastSlot and DirectoryChanged, so both are set after it. LastSlot is the count plus
// 6, or 19 for the 13 entries of kNew, and -1 marks the table as changed.
void fill(DirectoryTable& table, const std::vector<std::string>& entries) {
    table.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
        table.setSlot(kFirstEntrySlot + static_cast<int>(i), entries[i]);
    table.LastSlot = static_cast<int16_t>(entries.size() + 6);
    table.DirectoryChanged = -1;
}

// What the next start sees: recovery, then the file if it is there.
std::vector<std::string> startAndLoad(PcRig& rig, bool* found = nullptr) {
    std::vector<std::string> entries;
    runWithDos(rig, [&](DosServices& dos) {
        // Recovery comes before the existence check, since the data may be there only under
        // another name until it has run.
        RecoverInterruptedSave(dos, kDir);
        bool exists = FileExists(dos, kDir) != 0;
        if (found) *found = exists;
        if (!exists) return;
        DirectoryTable table(kNonResidentSlots);
        table.DirPath = kDir;
        LoadDirectory(dos, table);
        entries = entriesOf(table);
    });
    return entries;
}

enum class Shape { Plain, HardLink, SymbolicLink };

struct ShapedDirectory {
    std::string hostFile;   // the file that holds the data
    std::string otherName;  // the second hard link, or the link itself
};

// PHONES.DIR holding kOld, mode 0600, as a plain file, as one of two hard
// links, or as a symbolic link to a file in another directory.
ShapedDirectory makeDirectory(PcRig& rig, Shape shape) {
    ShapedDirectory made;
    std::string link = rig.hostPath(kDir);
    rig.writeFile(kDir, DirectoryFile(kOld));
    made.hostFile = link;
    if (shape == Shape::HardLink) {
        made.otherName = rig.hostPath("C:\\BACKUP.DIR");
        // Both names now lead to one file, so new content shows under BACKUP.DIR only when the
        // save keeps that file rather than putting another under the name.
        fs::create_hard_link(link, made.otherName);
    } else if (shape == Shape::SymbolicLink) {
        rig.makeDirectory("C:\\DATA");
        made.hostFile = rig.hostPath("C:\\DATA\\REAL.DIR");
        // The data moves first, which frees the name for the link. The target is relative to the
        // link's own directory, so it is found inside the rig's disk wherever that lies on the
        // host.
        fs::rename(link, made.hostFile);
        fs::create_symlink("../DATA/REAL.DIR", link);
        made.otherName = link;
    }
    ::chmod(made.hostFile.c_str(), 0600);
    return made;
}

// Saves kNew over kOld, killed just before the call numbered `killAt` that
// changes the disk (never killed when there are fewer). Returns how many
// such calls the save made before it ended or was killed.
int saveKilledAt(PcRig& rig, int killAt) {
    int calls = 0;
    runWithDos(rig, [&](DosServices& dos) {
        DirectoryTable table(kNonResidentSlots);
        table.DirPath = kDir;
        LoadDirectory(dos, table);
        fill(table, kNew);
        // The hook goes in after the load, so only the save's own calls count. The comparison uses
        // the count before the increment: killAt 2 throws at the third call and the function
        // returns 3, while -1 matches no call because counting starts at 0.
        rig.faults().beforeChange([&](std::string_view, const std::string&) {
            if (calls++ == killAt) throw Killed{};
        });
        try {
            SaveDirectory(dos, table);
        } catch (const Killed&) {
        }
        // The hook refers to calls and killAt, which end with this function, so it must go before
        // the return. A later start on the same rig then runs unhindered.
        rig.faults().clearFaults();
    });
    return calls;
}

TEST(DirectorySaveSafety, AKillAtAnyStepLeavesTheFileAndTheNextStartRecovers) {
    for (Shape shape : {Shape::Plain, Shape::HardLink, Shape::SymbolicLink}) {
        int steps = 0;
        {
            // A save that is never killed counts the steps for this shape, on a rig of its own so
            // that the loop below starts from fresh disks.
            PcRig rig;
            makeDirectory(rig, shape);
            steps = saveKilledAt(rig, -1);
        }
        // Without this floor a save that made no counted calls would skip the loop below and pass
        // with nothing tested.
        ASSERT_GT(steps, 3);
        for (int k = 0; k < steps; ++k) {
            SCOPED_TRACE("shape " + std::to_string(static_cast<int>(shape)) + ", killed at call " +
                         std::to_string(k));
            PcRig rig;
            ShapedDirectory made = makeDirectory(rig, shape);
            saveKilledAt(rig, k);
            // Never missing under its name.
            EXPECT_TRUE(fs::exists(rig.hostPath(kDir)));
            bool found = false;
            std::vector<std::string> loaded = startAndLoad(rig, &found);
            EXPECT_TRUE(found);
            // Either list is right, as the kill may fall before or after the point where the new
            // data counts; a mixture or a shortened list is not.
            EXPECT_TRUE(loaded == kOld || loaded == kNew) << loaded.size() << " entries";
            // Recovery leaves nothing beside the file.
            for (const char* leftover : {"PHONES.$$$", "PHONES.$$N", "PHONES.$$B"})
                EXPECT_FALSE(rig.fileExists(nuvFile(leftover))) << leftover;
            if (shape == Shape::HardLink) {
                EXPECT_EQ(fs::hard_link_count(made.hostFile), 2u);
                EXPECT_EQ(rig.readFile("C:\\BACKUP.DIR"), DirectoryFile(loaded));
            }
            if (shape == Shape::SymbolicLink) {
                EXPECT_TRUE(fs::is_symlink(made.otherName));
                EXPECT_EQ(rig.readFile("C:\\DATA\\REAL.DIR"), DirectoryFile(loaded));
            }
        }
    }
}

TEST(DirectorySaveSafety, TheOldFileRenamedAsideByAnEarlierSaveIsGivenItsNameBack) {
    PcRig rig;
    rig.writeFile(nuvFile("PHONES.$$B"), DirectoryFile(kOld));
    // Only the first 100 bytes of the new file are there and PHONES.DIR is missing, so recovery
    // has to choose the whole old file over the unfinished one.
    rig.writeFile(nuvFile("PHONES.$$$"), DirectoryFile(kNew).substr(0, 100));
    EXPECT_EQ(startAndLoad(rig), kOld);
    EXPECT_FALSE(rig.fileExists(nuvFile("PHONES.$$B")));
    EXPECT_FALSE(rig.fileExists(nuvFile("PHONES.$$$")));
}

TEST(DirectorySaveSafety, ASaveKeepsWhatTheFileIs) {
    for (Shape shape : {Shape::Plain, Shape::HardLink, Shape::SymbolicLink}) {
        SCOPED_TRACE(static_cast<int>(shape));
        PcRig rig;
        ShapedDirectory made = makeDirectory(rig, shape);
        bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(made.hostFile.c_str(), 1234, 4321), 0);
        }
        saveKilledAt(rig, -1);
        struct stat st {};
        ASSERT_EQ(::stat(made.hostFile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        if (root) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 4321u);
        }
        EXPECT_EQ(startAndLoad(rig), kNew);
        if (shape == Shape::HardLink) {
            EXPECT_EQ(st.st_nlink, 2u);
            EXPECT_EQ(rig.readFile("C:\\BACKUP.DIR"), DirectoryFile(kNew));
        }
        if (shape == Shape::SymbolicLink) {
            EXPECT_TRUE(fs::is_symlink(made.otherName));
            EXPECT_EQ(fs::read_symlink(made.otherName), "../DATA/REAL.DIR");
        }
    }
}

TEST(DirectorySaveSafety, AFileThatCouldNotBeReadIsNeverSavedOver) {
    PcRig rig;
    rig.writeFile(kDir, DirectoryFile(kOld));
    // These start as values the checks below reject, so a body that never ran cannot pass.
    bool saved = true;
    int16_t changed = 0;
    int lastSlot = 0;
    runWithDos(rig, [&](DosServices& dos) {
        DirectoryTable table(kNonResidentSlots);
        table.DirPath = kDir;
        // Reads fail only during the load. The disk works again by the time of the save, so the
        // refusal has to come from what the table remembers of the load.
        rig.faults().failReads(EIO);
        LoadDirectory(dos, table);
        rig.faults().clearFaults();
        lastSlot = table.LastSlot;
        table.insertEntry(kFirstEntrySlot);
        table.setSlot(kFirstEntrySlot, "ONE NEW ENTRY");
        table.DirectoryChanged = -1;
        saved = SaveDirectory(dos, table);
        changed = table.DirectoryChanged;
    });
    EXPECT_EQ(lastSlot, 6);
    EXPECT_FALSE(saved);
    EXPECT_EQ(changed, -1);
    EXPECT_EQ(rig.readFile(kDir), DirectoryFile(kOld));
}

// The entries past the table's last slot (a file of 150 entries in nuvr,
// which holds 100) are not shown, and a save over the file would lose them:
// it is refused as for a file that could not be read. Blank lines past the
// end and a Ctrl-Z lose nothing.
TEST(DirectorySaveSafety, AFileWithMoreEntriesThanTheTableIsNeverSavedOver) {
    struct Case {
        const char* name;
        int slots;
        std::string bytes;
        bool saved;
    };
    auto lines = [](int count) { return DirectoryFile(numbered("OLD ", count)); };
    // The counts sit on both sides of each capacity, 100 and 101, 800 and 801. A last entry
    // without CR LF counts like the others, while blank lines and a Ctrl-Z do not.
    const Case cases[] = {
        {"nuvr, 150 entries", kResidentSlots, lines(150), false},
        {"nuvr, 101 entries, the last without CR LF", kResidentSlots,
         lines(100) + PaddedEntry("OLD 101"), false},
        {"nuvr, 100 entries", kResidentSlots, lines(100), true},
        {"nuvr, 100 entries and blank lines", kResidentSlots,
         lines(100) + "\r\n" + std::string(74, ' ') + "\r\n\r\n", true},
        {"nuvr, 100 entries and a Ctrl-Z", kResidentSlots, lines(100) + "\x1a", true},
        {"nuvn, 801 entries", kNonResidentSlots, lines(801), false},
        {"nuvn, 800 entries", kNonResidentSlots, lines(800), true},
    };
    for (const Case& c : cases) {
        PcRig rig;
        rig.writeFile(kDir, c.bytes);
        bool saved = !c.saved;
        int shown = 0;
        runWithDos(rig, [&](DosServices& dos) {
            DirectoryTable table(c.slots);
            table.DirPath = kDir;
            LoadDirectory(dos, table);
            shown = table.LastSlot - 6;
            table.setSlot(kFirstEntrySlot, "ONE CHANGED ENTRY");
            table.DirectoryChanged = -1;
            saved = SaveDirectory(dos, table);
        });
        EXPECT_EQ(shown, c.slots == kResidentSlots ? 100 : 800) << c.name;
        EXPECT_EQ(saved, c.saved) << c.name;
        if (!c.saved) {
            EXPECT_EQ(rig.readFile(kDir), c.bytes) << c.name;
        }
    }
}

// Runs `body` in a child process; false when it has not ended in 5 s.
bool endsInTime(const std::function<void()>& body) {
    // A call that blocks forever cannot be given up from inside, so the body runs in a child that
    // can be killed. The body reports a failure by its exit status: any but 0 gives false here
    // too.
    pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG returns 0 while the child runs, so the loop can watch the deadline. Past it the
        // child is killed and then waited for without WNOHANG, which leaves no zombie.
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

TEST(DirectorySaveSafety, AFifoOrADeviceAsTheFileDoesNotBlock) {
    enum class Kind { Fifo, ZeroDevice };
    for (Kind kind : {Kind::Fifo, Kind::ZeroDevice}) {
        SCOPED_TRACE(static_cast<int>(kind));
        if (kind == Kind::ZeroDevice && ::geteuid() != 0) continue;  // mknod needs root
        PcRig rig;
        rig.makeDirectory("C:\\NUV");
        std::string host = rig.hostPath(kDir);
        // Opening a fifo for reading normally blocks until a writer comes, and none does here;
        // device 1, 5 is Linux's /dev/zero, which never reaches an end.
        if (kind == Kind::Fifo) {
            ASSERT_EQ(::mkfifo(host.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(::mknod(host.c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
        }
        EXPECT_TRUE(endsInTime([&] {
            runWithDos(rig, [&](DosServices& dos) {
                DirectoryTable table(kNonResidentSlots);
                table.DirPath = kDir;
                RecoverInterruptedSave(dos, kDir);
                if (!FileExists(dos, kDir)) ::_exit(2);
                LoadDirectory(dos, table);
                if (table.LastSlot != 6 || !table.LoadFailed) ::_exit(3);
                // fill calls clear, yet the save is still expected to be refused, so replacing
                // every entry must not be a way around the failed load.
                fill(table, {"NEW"});
                if (SaveDirectory(dos, table)) ::_exit(4);
            });
        }));
        struct stat st {};
        // lstat looks at the name itself; a regular file here would mean that the save had put one
        // in place of the fifo or device.
        ASSERT_EQ(::lstat(host.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
    }
}

// Any user can normally open both devices, so -EACCES here comes from PosixFileSystem itself
// rather than from the host's permissions.
TEST(DirectorySaveSafety, TheHostRefusesToOpenAnythingButFilesAndDirectories) {
    pc::PosixFileSystem files;
    EXPECT_EQ(files.open("/dev/zero", {pc::HostOpenMode::Read}), -EACCES);
    EXPECT_EQ(files.open("/dev/null", {pc::HostOpenMode::Write}), -EACCES);
}

}  // namespace
}  // namespace nuv
