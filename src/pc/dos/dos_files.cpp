/*
 * Carries out DOS file services on the host's files: handlers take arguments from the registers
 * and emulated memory, resolve names through paths_, act through files_ and answer with succeed or
 * fail. A handle passes through two tables: a byte in the process's handle table, found from its
 * PSP, gives an index into fileTable_, whose entry holds the host descriptor or device and a
 * reference count. Opening goes handleSlot, host open, openFileEntry, setSftIndex, so a failure
 * part-way leaves no handle behind. Searches live in searches_ between calls, and the DTA carries
 * the id that leads findNext back to its list.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>

#include "pc/dos/dos.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/file_replace.h"

namespace pc {

namespace {
// Marks a free byte in a process's handle table. Because the value is taken, openFileEntry stops
// short of index 255, which could not be told apart from a free handle.
constexpr uint8_t kUnusedHandle = 0xFF;
constexpr uint16_t kReadOnly = 0x01;
constexpr uint16_t kVolume = 0x08;
constexpr uint16_t kDirectory = 0x10;
constexpr uint16_t kArchive = 0x20;
// A program may leave a search before its last match, so stored searches need a ceiling of their
// own.
constexpr size_t kMaxSearches = 64;

// Find-first/next results in the DTA.
constexpr uint16_t kDtaDrive = 0x00;
// The pattern takes the eleven bytes 01h to 0Bh, directly before the search attributes.
constexpr uint16_t kDtaPattern = 0x01;
constexpr uint16_t kDtaSearchAttributes = 0x0C;
constexpr uint16_t kDtaSearchId = 0x0D;
constexpr uint16_t kDtaNextEntry = 0x0F;
constexpr uint16_t kDtaAttribute = 0x15;
constexpr uint16_t kDtaTime = 0x16;
constexpr uint16_t kDtaDate = 0x18;
constexpr uint16_t kDtaSize = 0x1A;
constexpr uint16_t kDtaName = 0x1E;
// Eight characters, a dot, three characters and the closing NUL.
constexpr int kDtaNameLength = 13;

// The result wraps at one megabyte, as with twenty address lines. 1234h:0010h gives 12350h, while
// FFFFh:0010h reaches 100000h and comes out as 0.
uint32_t linear(uint16_t segment, uint32_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
}

// Date and time of a file in the packed form of a directory entry.
void packTimestamp(int64_t seconds, uint16_t& time, uint16_t& date) {
    // Uses the host's local time zone. 17 May 2024, 13:45:30 packs to time 6DAFh (13, 45 and 30 /
    // 2 = 15) and date 58B1h (2024 - 1980 = 44, month 5, day 17).
    time_t t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    int year = local.tm_year + 1900;
    // The year field counts from 1980 and cannot go below zero, so earlier times become midnight
    // on 1 January 1980, whose date word is 0021h.
    if (year < 1980) {
        time = 0;
        date = (1 << 5) | 1;
        return;
    }
    // Seven bits hold the year, so 1980 + 127 = 2107 is the last one that fits; a larger value
    // would be cut off in the 16-bit word.
    year = std::min(year, 2107);
    // Seconds are stored halved to fit five bits, so an odd second is rounded down.
    time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

// openFile refuses access codes above 2 before it gets here, so the default branch stands for code
// 0, read.
HostOpenMode hostMode(uint8_t access) {
    switch (access) {
        case 1:
            return HostOpenMode::Write;
        case 2:
            return HostOpenMode::ReadWrite;
        default:
            return HostOpenMode::Read;
    }
}
}  // namespace

// Yields FFh for a handle beyond the process's table as well as for a free one, so callers need a
// single test. The table is found through the far pointer in the PSP, offset word first, then
// segment, and may therefore lie outside the PSP.
uint8_t Dos::sftIndexOf(uint16_t handle) const {
    const Memory& mem = m_.memory();
    uint16_t psp = currentPsp();
    uint16_t count = mem.read16(linear(psp, kPspHandleCount));
    if (handle >= count) return kUnusedHandle;
    uint16_t tableOffset = mem.read16(linear(psp, kPspHandleTablePointer));
    uint16_t tableSegment = mem.read16(linear(psp, kPspHandleTablePointer + 2));
    return mem.read8(linear(tableSegment, tableOffset + handle));
}

// Writes without comparing the handle with the table's count. Callers pass a handle from
// handleSlot or one they have checked, since a larger one would overwrite whatever follows the
// table.
void Dos::setSftIndex(uint16_t handle, uint8_t index) {
    Memory& mem = m_.memory();
    uint16_t psp = currentPsp();
    uint16_t tableOffset = mem.read16(linear(psp, kPspHandleTablePointer));
    uint16_t tableSegment = mem.read16(linear(psp, kPspHandleTablePointer + 2));
    mem.write8(linear(tableSegment, tableOffset + handle), index);
}

// The usual check of a handle a program passes in. FFh needs no test of its own, because
// openFileEntry does not fill that slot: the index is either past the end of fileTable_ or at an
// entry with no references. The pointer leads into fileTable_ and goes stale in meaning once the
// entry is released.
Dos::OpenFile* Dos::fileOf(uint16_t handle) {
    uint8_t index = sftIndexOf(handle);
    if (index >= fileTable_.size() || fileTable_[index].references == 0) return nullptr;
    return &fileTable_[index];
}

// Finds the lowest free handle, which DOS programs count on when they close a standard handle and
// open a file in its place. Nothing is reserved: the handle stays free until setSftIndex fills it,
// so two calls in a row give the same answer.
int Dos::handleSlot() {
    uint16_t count = m_.memory().read16(linear(currentPsp(), kPspHandleCount));
    for (uint16_t h = 0; h < count; ++h) {
        if (sftIndexOf(h) == kUnusedHandle) return h;
    }
    return -1;
}

// Takes the first entry without references and sets its count to 1, whatever the caller put there.
// On -1 the host descriptor still belongs to the caller, who has to close it.
int Dos::openFileEntry(OpenFile entry) {
    for (size_t i = 0; i < fileTable_.size() && i < kUnusedHandle; ++i) {
        if (fileTable_[i].references == 0) {
            entry.references = 1;
            fileTable_[i] = std::move(entry);
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Drops one reference and closes the host file when the last one goes. After a duplication the
// count is 2, so the first close leaves 1 and the descriptor stays open. Devices have a negative
// fd and nothing to close; the reset then makes the entry free for openFileEntry.
void Dos::releaseEntry(uint8_t index) {
    if (index >= fileTable_.size()) return;
    OpenFile& entry = fileTable_[index];
    if (entry.references == 0) return;
    if (--entry.references == 0) {
        if (entry.fd >= 0) files_.close(entry.fd);
        entry = OpenFile{};
    }
}

// Takes the PSP as an argument, so it can close a handle in the table of a process other than the
// current one. The handle must lie within that table, as no count is checked here.
void Dos::closeHandle(uint16_t psp, int handle) {
    Memory& mem = m_.memory();
    uint16_t tableOffset = mem.read16(linear(psp, kPspHandleTablePointer));
    uint16_t tableSegment = mem.read16(linear(psp, kPspHandleTablePointer + 2));
    uint32_t at = linear(tableSegment, tableOffset + static_cast<uint32_t>(handle));
    uint8_t index = mem.read8(at);
    // Closing a free handle does nothing, which also keeps the reference count from dropping twice
    // for one handle.
    if (index == kUnusedHandle) return;
    mem.write8(at, kUnusedHandle);
    releaseEntry(index);
}

// A writable file gives 20h and a read-only one 21h. A directory gives 10h alone, whether or not
// it can be written.
uint16_t Dos::attributesOf(const HostFileStatus& status) const {
    if (status.isDirectory) return kDirectory;
    return static_cast<uint16_t>(kArchive | (status.writable ? 0 : kReadOnly));
}

void Dos::createFile(Registers& r) {
    createWith(r, false);
}

// 5Bh: as 3Ch, but an existing file is left alone (error 50h). The test and
// the create are one step on the host, so two programs never both create it.
void Dos::createNewFile(Registers& r) {
    createWith(r, true);
}

// 5Ah: a new file of a name nobody uses in the directory DS:DX names (an
// ASCIIZ path ending in a backslash, to which the name is appended).
void Dos::createUniqueFile(Registers& r) {
    std::string folder = readName(r.ds, r.dx);
    if (!folder.empty() && folder.back() != '\\' && folder.back() != ':') folder += '\\';
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The counter goes up at each attempt, so a retry within the same clock value still
        // produces a different name.
        uint32_t seed = static_cast<uint32_t>(m_.now() / 1000) ^ (++uniqueNames_ * 2654435761u);
        char name[9];
        std::snprintf(name, sizeof name, "%08X", seed);
        std::string full = folder + name;
        // The finished path is written back over the caller's string, so its length is limited to
        // 127 characters plus the NUL. With eight characters of name, the folder part can have at
        // most 119.
        if (full.size() > 127) return fail(r, dos_error::kPathNotFound);
        m_.memory().writeAsciiz(linear(r.ds, r.dx), full);
        // Works on a copy, because a failed attempt puts its error in AX and the carry flag. The
        // copy is handed back on success or on an error other than "file exists"; that one error
        // leads to the next name.
        Registers attempted = r;
        createWith(attempted, true);
        if (!attempted.carry() || attempted.ax != dos_error::kFileExists) {
            r = attempted;
            return;
        }
    }
    fail(r, dos_error::kAccessDenied);
}

// Shared by the three create calls. With exclusive set, an existing file is an error; otherwise it
// is opened again, provided it is a writable file and no directory. The checks run before the host
// open, so a refused call leaves the file as it was.
void Dos::createWith(Registers& r, bool exclusive) {
    std::string name = readName(r.ds, r.dx);
    uint16_t attributes = r.cx;
    DosPaths::Resolved target;
    // resolve reports "file not found" when the last component cannot be a DOS name. That makes no
    // sense for a file about to be created, so the caller gets "path not found".
    if (uint16_t error = paths_.resolve(name, target))
        return fail(r, error == dos_error::kFileNotFound ? dos_error::kPathNotFound : error);
    if (attributes & (kVolume | kDirectory)) return fail(r, dos_error::kAccessDenied);
    if (exclusive && target.exists) return fail(r, dos_error::kFileExists);
    if (target.exists) {
        HostFileStatus status;
        if (files_.stat(target.hostPath, status) == 0 && (status.isDirectory || !status.writable)) {
            return fail(r, dos_error::kAccessDenied);
        }
    }
    // Looked for before the host open: with a full handle table, opening first would create a file
    // for a call that then fails.
    int handle = handleSlot();
    if (handle < 0) return fail(r, dos_error::kTooManyOpenFiles);
    HostOpenFlags flags{HostOpenMode::ReadWrite, true, !exclusive, (attributes & kReadOnly) != 0,
                        exclusive};
    int64_t fd =
        withCriticalErrors([&] { return files_.open(target.hostPath, flags); }, true, false);
    // The handler's result has to be tested before the sign, since it is a marker and no negated
    // errno.
    if (fd == kFailedByHandler) return fail(r, dos_error::kFailOnCriticalError);
    // The file can appear on the host between resolve and the open, after the earlier test of
    // target.exists has passed.
    if (fd == -EEXIST) return fail(r, dos_error::kFileExists);
    if (fd < 0) return fail(r, errorFromErrno(static_cast<int>(-fd)));
    // An existing file is marked read-only after the open, since marking it beforehand would stand
    // in the way of opening it for writing.
    if (target.exists && (attributes & kReadOnly)) files_.setWritable(target.hostPath, false);
    // Access code 2 lets both readFile and writeFile use the new handle, even when the file has
    // just been marked read-only.
    int index = openFileEntry({0, Device::None, static_cast<int>(fd), 2, true});
    if (index < 0) {
        files_.close(static_cast<int>(fd));
        return fail(r, dos_error::kTooManyOpenFiles);
    }
    setSftIndex(static_cast<uint16_t>(handle), static_cast<uint8_t>(index));
    r.ax = static_cast<uint16_t>(handle);
    succeed(r);
}

void Dos::openFile(Registers& r) {
    std::string name = readName(r.ds, r.dx);
    // The low three bits of AL hold the access code; the other bits are looked at separately. AL =
    // 82h means access 2, read and write, with bit 7 set.
    uint8_t access = r.al() & 0x07;
    if (access > 2) return fail(r, dos_error::kInvalidAccessCode);
    // Appending has meaning for a handle that can write, so the bit is ignored when access is 0.
    bool append = access != 0 && (r.al() & kOpenAppend) != 0;
    DosPaths::Resolved target;
    if (uint16_t error = paths_.resolve(name, target)) return fail(r, error);
    if (!target.exists) return fail(r, dos_error::kFileNotFound);
    HostFileStatus status;
    if (int e = files_.stat(target.hostPath, status)) return fail(r, errorFromErrno(-e));
    if (status.isDirectory) return fail(r, dos_error::kAccessDenied);
    if (access != 0 && !status.writable) return fail(r, dos_error::kAccessDenied);
    int handle = handleSlot();
    if (handle < 0) return fail(r, dos_error::kTooManyOpenFiles);
    HostOpenFlags flags{hostMode(access), false, false, false, false, append};
    int64_t fd =
        withCriticalErrors([&] { return files_.open(target.hostPath, flags); }, access != 0, false);
    if (fd == kFailedByHandler) return fail(r, dos_error::kFailOnCriticalError);
    if (fd < 0) return fail(r, errorFromErrno(static_cast<int>(-fd)));
    // Bit 7 of AL is the DOS no-inherit bit, so the last field is true when the bit is clear.
    int index =
        openFileEntry({0, Device::None, static_cast<int>(fd), access, (r.al() & 0x80) == 0});
    if (index < 0) {
        files_.close(static_cast<int>(fd));
        return fail(r, dos_error::kTooManyOpenFiles);
    }
    setSftIndex(static_cast<uint16_t>(handle), static_cast<uint8_t>(index));
    r.ax = static_cast<uint16_t>(handle);
    succeed(r);
}

void Dos::closeFile(Registers& r) {
    if (!fileOf(r.bx)) return fail(r, dos_error::kInvalidHandle);
    // fileOf has already shown that BX lies within the current process's table, which closeHandle
    // relies on.
    closeHandle(currentPsp(), r.bx);
    succeed(r);
}

void Dos::readFile(Registers& r) {
    OpenFile* file = fileOf(r.bx);
    if (!file) return fail(r, dos_error::kInvalidHandle);
    // Access code 1 is write-only, and the test applies to devices as well as files.
    if (file->access == 1) return fail(r, dos_error::kAccessDenied);
    std::vector<uint8_t> buffer(r.cx);
    int64_t n;
    if (file->device != Device::None) {
        n = readDevice(file->device, buffer);
    } else {
        // The descriptor is copied out so that the callback does not reach through the table
        // pointer while it runs.
        int fd = file->fd;
        n = withCriticalErrors([&] { return files_.read(fd, buffer); }, false, true);
    }
    if (n == kFailedByHandler) return fail(r, dos_error::kFailOnCriticalError);
    if (n < 0) return fail(r, errorFromErrno(static_cast<int>(-n)));
    // Copies just the n bytes that arrived and leaves the rest of the caller's buffer untouched.
    // CX limits n to 65535, so it fits AX.
    m_.memory().writeBlock(linear(r.ds, r.dx),
                           std::span<const uint8_t>(buffer).first(static_cast<size_t>(n)));
    r.ax = static_cast<uint16_t>(n);
    succeed(r);
}

void Dos::writeFile(Registers& r) {
    OpenFile* file = fileOf(r.bx);
    if (!file) return fail(r, dos_error::kInvalidHandle);
    if (file->access == 0) return fail(r, dos_error::kAccessDenied);
    std::vector<uint8_t> buffer(r.cx);
    m_.memory().readBlock(linear(r.ds, r.dx), buffer);
    if (file->device != Device::None) {
        r.ax = static_cast<uint16_t>(writeDevice(file->device, buffer));
        return succeed(r);
    }
    int fd = file->fd;
    int64_t n;
    if (buffer.empty()) {
        // A write of no bytes sets the file's length to the current position.
        n = withCriticalErrors(
            [&]() -> int64_t {
                // The truncation uses the descriptor's own position, so a program seeks first and
                // then writes zero bytes to shorten or lengthen a file.
                int64_t at = files_.seek(fd, 0, SEEK_CUR);
                return at < 0 ? at : files_.truncate(fd, static_cast<uint64_t>(at));
            },
            true, true);
    } else {
        n = withCriticalErrors([&] { return files_.write(fd, buffer); }, true, true);
    }
    if (n == kFailedByHandler) return fail(r, dos_error::kFailOnCriticalError);
    // A full disk is no error to DOS: the caller sees fewer bytes written.
    if (n == -ENOSPC || n == -EFBIG || n == -EDQUOT) n = 0;
    if (n < 0) return fail(r, errorFromErrno(static_cast<int>(-n)));
    r.ax = static_cast<uint16_t>(n);
    succeed(r);
}

void Dos::seekFile(Registers& r) {
    OpenFile* file = fileOf(r.bx);
    if (!file) return fail(r, dos_error::kInvalidHandle);
    if (r.al() > 2) return fail(r, dos_error::kInvalidFunction);
    if (file->device != Device::None) {
        r.ax = r.dx = 0;
        return succeed(r);
    }
    // CX is the high half. CX:DX = FFFFh:FFFEh means 4294967294 when AL is 0, but -2 when AL is 1
    // or 2.
    uint32_t raw = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
    // From the start the offset is unsigned; from the current position or the end it is signed.
    int64_t offset =
        r.al() == 0 ? static_cast<int64_t>(raw) : static_cast<int64_t>(static_cast<int32_t>(raw));
    int whence = r.al() == 0 ? SEEK_SET : r.al() == 1 ? SEEK_CUR : SEEK_END;
    int64_t at = files_.seek(file->fd, offset, whence);
    if (at < 0) return fail(r, errorFromErrno(static_cast<int>(-at)));
    // The new position goes back in DX:AX: 12345h gives DX = 1 and AX = 2345h.
    r.ax = static_cast<uint16_t>(at);
    r.dx = static_cast<uint16_t>(at >> 16);
    succeed(r);
}

void Dos::deleteFile(Registers& r) {
    DosPaths::Resolved target;
    if (uint16_t error = paths_.resolve(readName(r.ds, r.dx), target)) return fail(r, error);
    if (!target.exists) return fail(r, dos_error::kFileNotFound);
    HostFileStatus status;
    if (int e = files_.stat(target.hostPath, status)) return fail(r, errorFromErrno(-e));
    // A host unlink goes by the rights on the directory and would remove a read-only file, so the
    // DOS rule has to be applied here.
    if (status.isDirectory || !status.writable) return fail(r, dos_error::kAccessDenied);
    int64_t result =
        withCriticalErrors([&] { return files_.unlink(target.hostPath); }, true, false);
    if (result == kFailedByHandler) return fail(r, dos_error::kFailOnCriticalError);
    if (result < 0) return fail(r, errorFromErrno(static_cast<int>(-result)));
    succeed(r);
}

// Source and target may lie in different directories, which makes this a move as well. A host
// rename overwrites its target, so the existence test has to come first. Since lookups ignore
// case, renaming a file to its own name in other letters finds the file itself and is refused.
void Dos::renameFile(Registers& r) {
    DosPaths::Resolved from, to;
    if (uint16_t error = paths_.resolve(readName(r.ds, r.dx), from)) return fail(r, error);
    // "File not found" from resolve means here that the new name is no valid DOS name, so it is
    // reported as "access denied" instead.
    if (uint16_t error = paths_.resolve(readName(r.es, r.di), to)) {
        return fail(r, error == dos_error::kFileNotFound ? dos_error::kAccessDenied : error);
    }
    if (!from.exists) return fail(r, dos_error::kFileNotFound);
    // DOS never replaces an existing file.
    if (to.exists) return fail(r, dos_error::kAccessDenied);
    int64_t result =
        withCriticalErrors([&] { return files_.rename(from.hostPath, to.hostPath); }, true, false);
    if (result == kFailedByHandler) return fail(r, dos_error::kFailOnCriticalError);
    if (result < 0) return fail(r, errorFromErrno(static_cast<int>(-result)));
    succeed(r);
}

// Unlike renameFile, accepts an existing target, as long as it is a writable file. DS:DX names the
// file that takes the place of the one at ES:DI.
void Dos::replaceFile(Registers& r) {
    DosPaths::Resolved from, to;
    if (uint16_t error = paths_.resolve(readName(r.ds, r.dx), from)) return fail(r, error);
    if (uint16_t error = paths_.resolve(readName(r.es, r.di), to)) {
        return fail(r, error == dos_error::kFileNotFound ? dos_error::kAccessDenied : error);
    }
    if (!from.exists) return fail(r, dos_error::kFileNotFound);
    if (to.exists) {
        HostFileStatus status;
        // If stat fails, the call goes on, and an error then comes from the replacement itself.
        if (files_.stat(to.hostPath, status) == 0 && (status.isDirectory || !status.writable))
            return fail(r, dos_error::kAccessDenied);
    }
    int64_t result = withCriticalErrors(
        [&] { return ReplaceFile(files_, from.hostPath, to.hostPath); }, true, false);
    if (result == kFailedByHandler) return fail(r, dos_error::kFailOnCriticalError);
    if (result < 0) return fail(r, errorFromErrno(static_cast<int>(-result)));
    succeed(r);
}

void Dos::fileAttributes(Registers& r) {
    if (r.al() > 1) return fail(r, dos_error::kInvalidFunction);
    DosPaths::Resolved target;
    if (uint16_t error = paths_.resolve(readName(r.ds, r.dx), target)) return fail(r, error);
    if (!target.exists) return fail(r, dos_error::kFileNotFound);
    HostFileStatus status;
    if (int e = files_.stat(target.hostPath, status)) return fail(r, errorFromErrno(-e));
    // Reading returns the attributes in CX and a copy in AX.
    if (r.al() == 0) {
        r.cx = attributesOf(status);
        r.ax = r.cx;
        return succeed(r);
    }
    if (r.cx & (kVolume | kDirectory)) return fail(r, dos_error::kAccessDenied);
    // Host files carry only the read-only bit; hidden, system and archive
    // have no place there and are dropped.
    bool writable = (r.cx & kReadOnly) == 0;
    // The host is touched only when the bit really changes. For a directory the call succeeds
    // without changing anything.
    if (!status.isDirectory && writable != status.writable) {
        int64_t result = withCriticalErrors(
            [&] { return files_.setWritable(target.hostPath, writable); }, true, false);
        if (result == kFailedByHandler) return fail(r, dos_error::kFailOnCriticalError);
        if (result < 0) return fail(r, errorFromErrno(static_cast<int>(-result)));
    }
    succeed(r);
}

void Dos::commitFile(Registers& r) {
    OpenFile* file = fileOf(r.bx);
    if (!file) return fail(r, dos_error::kInvalidHandle);
    // A device has no host descriptor to flush, so the call simply succeeds.
    if (file->device != Device::None) return succeed(r);
    int fd = file->fd;
    int64_t result = withCriticalErrors([&] { return files_.fsync(fd); }, true, true);
    if (result == kFailedByHandler) return fail(r, dos_error::kFailOnCriticalError);
    if (result < 0) return fail(r, errorFromErrno(static_cast<int>(-result)));
    succeed(r);
}

// 5Ch: AL 0 locks, 1 unlocks the CX:DX offset, SI:DI length range of file BX.
void Dos::lockRegion(Registers& r) {
    if (r.al() > 1) return fail(r, dos_error::kInvalidFunction);
    OpenFile* file = fileOf(r.bx);
    if (!file) return fail(r, dos_error::kInvalidHandle);
    if (file->device != Device::None) return succeed(r);
    // Unlike in seekFile, both values are unsigned and go up to FFFFFFFFh; 64 bits keep their sum
    // from overflowing.
    uint64_t offset = (static_cast<uint64_t>(r.cx) << 16) | r.dx;
    uint64_t length = (static_cast<uint64_t>(r.si) << 16) | r.di;
    int e = files_.lockRange(file->fd, offset, length, r.al() == 0);
    // POSIX lets a host report a conflicting lock with either code, so both become a lock
    // violation.
    if (e == -EAGAIN || e == -EACCES) return fail(r, dos_error::kLockViolation);
    if (e < 0) return fail(r, errorFromErrno(-e));
    succeed(r);
}

// Both handles end up at the same fileTable_ entry, so they share one host descriptor and one file
// position: a seek through either moves both. The extra reference keeps the file open until both
// are closed.
void Dos::duplicateHandle(Registers& r) {
    if (!fileOf(r.bx)) return fail(r, dos_error::kInvalidHandle);
    int handle = handleSlot();
    if (handle < 0) return fail(r, dos_error::kTooManyOpenFiles);
    uint8_t index = sftIndexOf(r.bx);
    ++fileTable_[index].references;
    setSftIndex(static_cast<uint16_t>(handle), index);
    r.ax = static_cast<uint16_t>(handle);
    succeed(r);
}

void Dos::forceDuplicateHandle(Registers& r) {
    uint16_t count = m_.memory().read16(linear(currentPsp(), kPspHandleCount));
    if (!fileOf(r.bx) || r.cx >= count) return fail(r, dos_error::kInvalidHandle);
    // Without this test, closing CX would drop BX's own reference, possibly the last, and free the
    // entry about to be shared.
    if (r.cx == r.bx) return succeed(r);
    uint8_t index = sftIndexOf(r.bx);
    // If CX already shares BX's entry, the count goes from 2 to 1 and back to 2; the reference
    // held by BX keeps the entry alive in between.
    closeHandle(currentPsp(), r.cx);
    ++fileTable_[index].references;
    setSftIndex(r.cx, index);
    succeed(r);
}

void Dos::deviceInformation(Registers& r) {
    OpenFile* file = fileOf(r.bx);
    if (r.al() > 1) return fail(r, dos_error::kInvalidFunction);
    if (!file) return fail(r, dos_error::kInvalidHandle);
    if (r.al() == 1) return succeed(r);
    // Bit 7 of DX tells a device from a file: the three device values have it set, the file value
    // has it clear.
    switch (file->device) {
        case Device::Console:
            r.dx = 0x80D3;
            break;  // device, console in and out, not at end
        case Device::Aux:
            r.dx = 0x80C0;
            break;
        case Device::Printer:
            r.dx = 0xA0C0;
            break;
        case Device::None:
            // Drives count from 0 in this word, so C: is 2, while the DTA and currentDirectoryOf
            // count from 1 and use 3.
            r.dx = 0x0002;
            break;  // a file on C:
    }
    r.ax = r.dx;
    succeed(r);
}

// Takes a list of the directory's names once and keeps it, so files created later do not turn up
// in a running search. The first match is then looked up by the same fillFoundEntry that findNext
// uses.
void Dos::findFirst(Registers& r) {
    std::string name = readName(r.ds, r.dx);
    DosPaths::Resolved target;
    if (uint16_t error = paths_.resolve(name, target, true)) {
        return fail(r, error == dos_error::kFileNotFound ? dos_error::kNoMoreFiles : error);
    }
    Search search;
    search.attributes = static_cast<uint8_t>(r.cx);
    search.hostDirectory = target.hostParent;
    // A bare root such as "C:\" leaves lastComponent empty, which toFields refuses, so the search
    // ends with "no more files".
    if (!dos_names::toFields(target.lastComponent, search.pattern)) {
        return fail(r, dos_error::kNoMoreFiles);
    }
    std::vector<std::string> names;
    if (files_.list(search.hostDirectory, names) != 0) return fail(r, dos_error::kPathNotFound);
    // Sorting gives the same order on each run, and upper case sorts before lower case, so "A.TXT"
    // is the one kept when "a.txt" lies beside it.
    std::sort(names.begin(), names.end());
    // A subdirectory holds "." and ".."; the root has neither.
    if ((search.attributes & kDirectory) && !paths_.isDriveRoot(target.hostParent)) {
        // The two lists run in parallel: the same index gives the DOS name and its host spelling.
        search.dosNames = {".", ".."};
        search.hostNames = {".", ".."};
    }
    std::set<std::string> seen;
    for (const std::string& host : names) {
        if (!dos_names::fitsEightDotThree(host)) continue;
        std::string dos = dos_names::upper(host);
        if (!seen.insert(dos).second) continue;  // "a.txt" beside "A.TXT": DOS sees one of them
        search.dosNames.push_back(dos);
        search.hostNames.push_back(host);
    }
    uint16_t id = nextSearchId_++;
    // Passes over 0 when the 16-bit counter wraps, as that is the id a zero-filled DTA would hold.
    if (nextSearchId_ == 0) nextSearchId_ = 1;
    // At 64 stored searches one is dropped to make room; a findNext that still refers to it gets
    // "no more files".
    if (searches_.size() >= kMaxSearches) searches_.erase(searches_.begin());
    // Stored before the first lookup, because fillFoundEntry advances the position inside the
    // search and findNext must go on from there.
    auto& stored = searches_[id] = std::move(search);
    if (!fillFoundEntry(stored, id)) {
        searches_.erase(id);
        return fail(r, dos_error::kNoMoreFiles);
    }
    r.ax = 0;
    succeed(r);
}

// Takes just the id from the DTA; pattern, attributes and position come from the stored search.
// Programs can interleave searches by giving each its own DTA. A search that has run out is
// removed, so further calls fail in the same way.
void Dos::findNext(Registers& r) {
    FarPtr dta = currentDta();
    uint16_t id = m_.memory().read16(dta.linear() + kDtaSearchId);
    auto it = searches_.find(id);
    if (it == searches_.end()) return fail(r, dos_error::kNoMoreFiles);
    if (!fillFoundEntry(it->second, id)) {
        searches_.erase(it);
        return fail(r, dos_error::kNoMoreFiles);
    }
    r.ax = 0;
    succeed(r);
}

bool Dos::fillFoundEntry(Search& search, uint16_t searchId) {
    // Volume labels are all a search for attribute 08h alone finds; drive C: has none.
    if (search.attributes == kVolume) return false;
    while (search.next < search.dosNames.size()) {
        // The position moves on before the tests, so skipped entries are not looked at again in a
        // later call.
        size_t i = search.next++;
        const std::string& dos = search.dosNames[i];
        dos_names::Fields fields;
        if (!dos_names::toFields(dos, fields) || !dos_names::matches(search.pattern, fields))
            continue;
        // "." stands for the searched directory itself and ".." for its parent, so their date and
        // attributes come from those directories.
        std::string host = search.hostNames[i] == "." ? search.hostDirectory
                           : search.hostNames[i] == ".."
                               ? search.hostDirectory + "/.."
                               : search.hostDirectory + "/" + search.hostNames[i];
        HostFileStatus status;
        if (files_.stat(host, status) != 0) continue;  // gone since the search began
        // The directory attribute adds directories to the results; plain files are found with or
        // without it.
        if (status.isDirectory && !(search.attributes & kDirectory)) continue;
        if ((dos == "." || dos == "..") && !status.isDirectory) continue;

        Memory& mem = m_.memory();
        uint32_t dta = currentDta().linear();
        // Clears the 43 bytes of the result, 1Eh + 13, which also provides the NUL after the name.
        mem.fill(dta, 0x2B, 0);
        mem.write8(dta + kDtaDrive, 3);
        for (size_t k = 0; k < search.pattern.size(); ++k) {
            mem.write8(dta + kDtaPattern + static_cast<uint32_t>(k),
                       static_cast<uint8_t>(search.pattern[k]));
        }
        mem.write8(dta + kDtaSearchAttributes, search.attributes);
        mem.write16(dta + kDtaSearchId, searchId);
        mem.write16(dta + kDtaNextEntry, static_cast<uint16_t>(search.next));
        mem.write8(dta + kDtaAttribute, static_cast<uint8_t>(attributesOf(status)));
        uint16_t time = 0, date = 0;
        packTimestamp(status.modifiedSeconds, time, date);
        mem.write16(dta + kDtaTime, time);
        mem.write16(dta + kDtaDate, date);
        // Directories report size 0. The field has 32 bits, so a 5 GB file shows FFFFFFFFh rather
        // than the low bits of its size.
        mem.write32(dta + kDtaSize, status.isDirectory ? 0
                                                       : static_cast<uint32_t>(std::min<uint64_t>(
                                                             status.size, 0xFFFFFFFF)));
        // Copies at most 12 characters, the length of a full 8.3 name with its dot, so the
        // thirteenth byte stays NUL.
        for (int k = 0; k < kDtaNameLength - 1 && k < static_cast<int>(dos.size()); ++k) {
            mem.write8(dta + kDtaName + static_cast<uint32_t>(k), static_cast<uint8_t>(dos[k]));
        }
        return true;
    }
    return false;
}

void Dos::changeDirectory(Registers& r) {
    if (uint16_t error = paths_.changeDirectory(readName(r.ds, r.dx))) return fail(r, error);
    succeed(r);
}

void Dos::currentDirectoryOf(Registers& r) {
    // 0 asks for the current drive, which is C:, and 3 names C: directly.
    if (r.dl() != 0 && r.dl() != 3) return fail(r, dos_error::kInvalidDrive);
    // DOS returns the path without its leading backslash: "\GAMES\X" becomes "GAMES\X", and the
    // root becomes an empty string.
    std::string path = paths_.currentDirectory().substr(1);
    // The caller's buffer has 64 bytes, which leaves 63 for the path and one for the NUL.
    if (path.size() > 63) path.resize(63);
    m_.memory().writeAsciiz(linear(r.ds, r.si), path);
    r.ax = 0x0100;
    succeed(r);
}

}  // namespace pc
