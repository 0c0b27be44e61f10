/*
 * Answers the DOS interrupts for a program in the machine. The constructor binds host handlers to
 * fixed entry addresses, points the vectors at them, fills the DOS data segment and builds a shell
 * process to own the first handles. INT 21h then runs through functionCall and dispatch, where
 * calls report errors through fail. State that DOS programs can look at, such as the current PSP,
 * the DTA, the InDOS flag and the last error, lives in machine memory, while open files and the
 * date are kept in the object. Ending a program is an exception that unwinds the call.
 */
#include "pc/dos/dos.h"

#include <unistd.h>

#include <cerrno>

#include "pc/dos/dos_errors.h"

namespace pc {

namespace {
constexpr uint8_t kDriveC = 2;  // 0 = A:
constexpr uint8_t kLastDrive = 5;
constexpr uint16_t kShellEnvironmentParagraphs = 0x20;
// 16 paragraphs are 256 bytes, the size of a PSP.
constexpr uint16_t kShellParagraphs = 0x10;
constexpr size_t kMaxName = 255;

// Raises the InDOS flag for the length of a DOS call, also when the call
// ends the program by unwinding it.
class InDosScope {
  public:
    InDosScope(Memory& memory, uint32_t flag, bool raise)
        : memory_(memory), flag_(flag), raise_(raise) {
        if (raise_) memory_.write8(flag_, static_cast<uint8_t>(memory_.read8(flag_) + 1));
    }
    ~InDosScope() {
        // The flag lies in memory a program can write, so a zero found here is left alone instead
        // of wrapping to 255.
        if (raise_ && memory_.read8(flag_) > 0) {
            memory_.write8(flag_, static_cast<uint8_t>(memory_.read8(flag_) - 1));
        }
    }
    InDosScope(const InDosScope&) = delete;
    InDosScope& operator=(const InDosScope&) = delete;

  private:
    Memory& memory_;
    uint32_t flag_;
    bool raise_;
};

uint32_t dataLinear(uint16_t offset) {
    return FarPtr{Dos::kDataSegment, offset}.linear();
}
}  // namespace

namespace {
// The BIOS data area's midnight flag (0040:0070h).
constexpr uint32_t kMidnightFlagLinear = 0x470;
}  // namespace

void Dos::followMidnight() {
    Memory& mem = m_.memory();
    if (mem.read8(kMidnightFlagLinear) == 0) return;
    // Read and cleared as DOS does through INT 1Ah: one day per report.
    mem.write8(kMidnightFlagLinear, 0);
    // The flag's value is not used as a count: 1 and 2 both advance the date by one day.
    today_ += std::chrono::days{1};
}

// The parameter config has been moved from, so paths_ must take its root from config_, which
// therefore has to be declared ahead of paths_ in the class. In the body, initData must come
// before startShell: it clears the data segment in which startShell stores the current PSP and
// DTA.
Dos::Dos(Machine& machine, FileSystem& files, DosConfig config)
    : m_(machine),
      files_(files),
      config_(std::move(config)),
      arena_(machine.memory(), kFirstMemoryBlock, kTopOfMemory),
      paths_(files, config_.fileSystemRoot) {
    bindEntries();
    initData();
    for (const auto& [letter, hostRoot] : config_.drives) paths_.addDrive(letter, hostRoot);
    WallTime start = m_.clock().wallTimeAt(m_.now());
    // The date is taken from the clock once and afterwards moves through followMidnight, as on a
    // PC where the BIOS reports the day change.
    today_ =
        std::chrono::sys_days{std::chrono::year{start.year} / static_cast<unsigned>(start.month) /
                              static_cast<unsigned>(start.day)};
    if (!config_.currentDirectory.empty()) {
        paths_.changeDirectory(config_.currentDirectory);
    } else {
        char cwd[4096];
        // When getcwd fails, or no DOS path leads to the host directory, the current directory
        // stays as paths_ set it up.
        if (::getcwd(cwd, sizeof cwd)) {
            std::string dos = paths_.dosPathOf(cwd);
            if (!dos.empty()) paths_.changeDirectory(dos);
        }
    }
    startShell();
}

// Handlers belong to entry addresses, not to interrupt numbers. A program may replace a vector
// with function 25h and still chain to the old address, because the handler stays bound there.
void Dos::bindEntries() {
    m_.bindHandler(
        kFunctionEntry, [this](Registers& r) { functionCall(r); }, "DOS INT 21h");
    // Throwing leaves the program at once; the handler does not return to the code that issued INT
    // 20h.
    m_.bindHandler(
        kProgramTerminateEntry, [](Registers&) { throw ProgramTerminated{0}; }, "DOS INT 20h");
    m_.bindHandler(
        kTerminateAddressEntry, [](Registers&) {}, "DOS INT 22h");
    m_.bindHandler(
        kCtrlBreakEntry, [](Registers&) {}, "DOS INT 23h");
    // Nobody to ask: the failing call fails, as when the user answers F.
    m_.bindHandler(
        kCriticalErrorEntry, [](Registers& r) { r.setAl(dos_error::kAnswerFail); }, "DOS INT 24h");
    // Drive C: is a host directory; it has no sectors to read or write.
    auto noSectors = [](Registers& r) {
        r.ax = 0x8002;  // drive not ready
        r.setCarry(true);
    };
    m_.bindHandler(kAbsoluteReadEntry, noSectors, "DOS INT 25h");
    m_.bindHandler(kAbsoluteWriteEntry, noSectors, "DOS INT 26h");
    m_.bindHandler(
        kIdleEntry, [](Registers&) {}, "DOS INT 28h");
    m_.bindHandler(
        kMultiplexEntry, [](Registers&) {}, "DOS INT 2Fh");

    m_.setVector(0x20, kProgramTerminateEntry);
    m_.setVector(0x21, kFunctionEntry);
    m_.setVector(0x22, kTerminateAddressEntry);
    m_.setVector(0x23, kCtrlBreakEntry);
    m_.setVector(0x24, kCriticalErrorEntry);
    m_.setVector(0x25, kAbsoluteReadEntry);
    m_.setVector(0x26, kAbsoluteWriteEntry);
    m_.setVector(0x28, kIdleEntry);
    m_.setVector(0x2F, kMultiplexEntry);
}

void Dos::initData() {
    Memory& mem = m_.memory();
    // Clearing also gives the InDOS flag, the critical error flag and the last error their
    // starting value of 0.
    mem.fill(dataLinear(0), 0x200, 0);
    // Programs that call function 52h look for the first memory block's segment in the word just
    // below the address they get.
    mem.write16(dataLinear(kListOfLists - 2), kFirstMemoryBlock);
    // The list of lists: tables DOS keeps elsewhere on a real PC are not in
    // machine memory here, so their pointers are FFFF:FFFF.
    for (uint16_t at = 0; at < 0x16; at += 4)
        mem.write32(dataLinear(kListOfLists + at), 0xFFFFFFFF);
    // The loop above runs up to offset 14h in steps of four bytes and so fills offset 10h too; the
    // sector size has to be written after it.
    mem.write16(dataLinear(kListOfLists + 0x10), 512);  // largest sector
    mem.write8(dataLinear(kListOfLists + 0x20), 3);     // block devices
    mem.write8(dataLinear(kListOfLists + 0x21), kLastDrive);
    // A block device header for C:, for critical-error handlers that look at BP:SI.
    mem.write32(dataLinear(kDeviceHeader), 0xFFFFFFFF);
    mem.write16(dataLinear(kDeviceHeader + 4), 0x0800);  // block device, removable media
    // No drive has had a critical error yet; criticalError stores the drive number here.
    mem.write8(dataLinear(kErrorDrive), 0xFF);
}

void Dos::startShell() {
    uint16_t error = 0, largest = 0;
    uint16_t environment =
        arena_.allocate(MemoryArena::kOwnerDos, kShellEnvironmentParagraphs, error, largest);
    shellPsp_ = arena_.allocate(MemoryArena::kOwnerDos, kShellParagraphs, error, largest);
    // Both blocks were allocated in the name of DOS because the shell's segment was not known yet.
    // Now that it is, the shell owns its environment and itself.
    arena_.setOwner(environment, shellPsp_);
    arena_.setOwner(shellPsp_, shellPsp_);
    if (config_.majorVersion >= 4) arena_.setName(shellPsp_, "COMMAND");
    Memory& mem = m_.memory();
    uint32_t at = FarPtr{environment, 0}.linear();
    mem.fill(at, kShellEnvironmentParagraphs * 16u, 0);
    for (const std::string& s : config_.environment) {
        // The 2 covers this string's NUL and the empty string that ends the environment. In the
        // 512 bytes, a string of 10 characters still fits at offset 500 (500 + 12 = 512), one of
        // 11 does not. The first string that does not fit ends the copying, so later, shorter ones
        // are dropped as well.
        if (at + s.size() + 2 > FarPtr{environment, 0}.linear() + kShellEnvironmentParagraphs * 16u)
            break;
        mem.writeAsciiz(at, s);
        at += static_cast<uint32_t>(s.size() + 1);
    }

    // The standard devices: CON for handles 0 to 2, AUX and PRN.
    fileTable_.assign(static_cast<size_t>(std::max(config_.files, 5)), OpenFile{});
    // The leading 3 matches the three handles that share this entry; AUX and PRN have one handle
    // each.
    fileTable_[0] = {3, Device::Console, -1, 2, true};
    fileTable_[1] = {1, Device::Aux, -1, 2, true};
    fileTable_[2] = {1, Device::Printer, -1, 1, true};
    buildPsp(shellPsp_, shellPsp_, environment, kTopOfMemory, "");
    // Indexed by handle, giving the file table entry: handles 0, 1 and 2 lead to entry 0, handle 3
    // to entry 1 and handle 4 to entry 2.
    const uint8_t standard[] = {0, 0, 0, 1, 2};
    for (int h = 0; h < 5; ++h)
        mem.write8(FarPtr{shellPsp_, static_cast<uint16_t>(kPspHandleTable + h)}.linear(),
                   standard[h]);
    setCurrentPsp(shellPsp_);
    // DOS starts a process with its DTA at the command tail in the PSP.
    setCurrentDta({shellPsp_, kPspCommandTail});
}

uint16_t Dos::currentPsp() const {
    // Read from machine memory on each call, so a PSP that a program stores there itself takes
    // effect.
    return m_.memory().read16(dataLinear(kCurrentPsp));
}

FarPtr Dos::currentDta() const {
    const Memory& mem = m_.memory();
    // Stored as a far pointer in memory: offset in the first word, segment in the second.
    return {mem.read16(dataLinear(kCurrentDta + 2)), mem.read16(dataLinear(kCurrentDta))};
}

uint8_t Dos::inDos() const {
    return m_.memory().read8(dataLinear(kInDosFlag));
}

void Dos::setCurrentPsp(uint16_t psp) {
    m_.memory().write16(dataLinear(kCurrentPsp), psp);
}

void Dos::setCurrentDta(FarPtr dta) {
    m_.memory().write16(dataLinear(kCurrentDta), dta.offset);
    m_.memory().write16(dataLinear(kCurrentDta + 2), dta.segment);
}

std::string Dos::hostPathOf(std::string_view dosName) const {
    DosPaths::Resolved resolved;
    // An empty result means the name could not be resolved; the reason is not passed on.
    if (paths_.resolve(dosName, resolved) != 0) return {};
    return resolved.hostPath;
}

bool Dos::raisesInDos(uint8_t function) {
    // The calls DOS answers without entering its critical section.
    switch (function) {
        case 0x33:
        case 0x50:
        case 0x51:
        case 0x59:
        case 0x62:
        case 0x64:
            return false;
        default:
            return true;
    }
}

void Dos::functionCall(Registers& r) {
    // AH is looked at before dispatch, which may overwrite it, and the scope remembers the
    // decision for its end. The flag is raised before interrupts are allowed again, so an
    // interrupt handler that runs during the call finds DOS marked as busy.
    InDosScope inDos(m_.memory(), dataLinear(kInDosFlag), raisesInDos(r.ah()));
    m_.sti();
    dispatch(r);
}

// Leaves AX and the stored error alone, so function 59h can still report an earlier failure after
// a call that worked.
void Dos::succeed(Registers& r) {
    r.setCarry(false);
}

// Keeps the error's details for function 59h and returns the code in AX with carry set. BX is
// untouched, so callers with more to return, such as allocateMemory, set it afterwards.
void Dos::fail(Registers& r, uint16_t error) {
    Memory& mem = m_.memory();
    mem.write16(dataLinear(kExtendedError), error);
    mem.write8(dataLinear(kErrorClass), dos_error::classOf(error));
    mem.write8(dataLinear(kErrorAction), dos_error::actionOf(error));
    mem.write8(dataLinear(kErrorLocus), dos_error::locusOf(error));
    r.ax = error;
    r.setCarry(true);
}

std::string Dos::readName(uint16_t segment, uint16_t offset) const {
    // Asks for one character more than allowed: 255 characters pass, while a result of 256 shows
    // that no NUL was found in time.
    std::string name = m_.memory().readAsciiz(FarPtr{segment, offset}.linear(), kMaxName + 1);
    // A name without its NUL within reach is refused rather than cut short,
    // which could name another file.
    if (name.size() > kMaxName) return std::string(1, '\0');
    return name;
}

// Cases answered in place leave the carry flag as the program had it; an unknown function goes
// through fail and sets it. Functions 00h, 31h and 4Ch leave by an exception, which passes through
// functionCall and so lowers the InDOS flag on its way.
void Dos::dispatch(Registers& r) {
    Memory& mem = m_.memory();
    switch (r.ah()) {
        case 0x00:
            throw ProgramTerminated{0};
        case 0x01:
        case 0x02:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
            consoleFunction(r);
            break;
        case 0x0E:
            // C: stays the current drive whatever DL asks for; the answer is the number of drives.
            r.setAl(kLastDrive);
            break;
        case 0x19:
            r.setAl(kDriveC);
            break;
        case 0x1A:
            setCurrentDta({r.ds, r.dx});
            break;
        case 0x25:
            m_.setVector(r.al(), {r.ds, r.dx});
            break;
        case 0x2A: {
            // A midnight the BIOS has flagged must be counted before the date is read, or the
            // program would get yesterday's.
            followMidnight();
            std::chrono::year_month_day date{today_};
            r.cx = static_cast<uint16_t>(static_cast<int>(date.year()));
            r.setDh(static_cast<uint8_t>(static_cast<unsigned>(date.month())));
            r.setDl(static_cast<uint8_t>(static_cast<unsigned>(date.day())));
            // Weekdays count from 0 for Sunday, both in DOS and in c_encoding.
            r.setAl(static_cast<uint8_t>(std::chrono::weekday{today_}.c_encoding()));
            break;
        }
        case 0x2C: {
            // The time comes straight from the clock and does not touch the midnight flag.
            WallTime w = m_.clock().wallTimeAt(m_.now());
            r.setCh(static_cast<uint8_t>(w.hour));
            r.setCl(static_cast<uint8_t>(w.minute));
            r.setDh(static_cast<uint8_t>(w.second));
            r.setDl(static_cast<uint8_t>(w.hundredths));
            break;
        }
        case 0x2F: {
            FarPtr dta = currentDta();
            r.es = dta.segment;
            r.bx = dta.offset;
            break;
        }
        case 0x30:
            // The major version is in the low byte: 3.30 gives AX = 1E03h.
            r.setAl(config_.majorVersion);
            r.setAh(config_.minorVersion);
            r.bx = 0xFF00;  // OEM: Microsoft
            r.cx = 0;
            break;
        case 0x31:
            // AL is the exit code and DX the number of paragraphs to keep.
            throw ProgramStaysResident{r.al(), r.dx};
        case 0x33:
            switch (r.al()) {
                case 0x00:
                    r.setDl(0);
                    break;  // Ctrl-Break checking is off
                case 0x01:
                    break;
                case 0x05:
                    // Drives count from 1 here, so C: is 3, while function 19h counts from 0 and
                    // answers 2.
                    r.setDl(kDriveC + 1);
                    break;  // boot drive
                case 0x06:
                    r.bx =
                        static_cast<uint16_t>(config_.majorVersion | (config_.minorVersion << 8));
                    r.dx = 0;
                    break;
                default:
                    r.setAl(0xFF);
                    break;
            }
            break;
        case 0x34:
            // The address of the flag InDosScope raises, so a resident program can check it before
            // calling DOS.
            r.es = kDataSegment;
            r.bx = kInDosFlag;
            break;
        case 0x35: {
            FarPtr v = m_.vector(r.al());
            r.es = v.segment;
            r.bx = v.offset;
            break;
        }
        case 0x3B:
            changeDirectory(r);
            break;
        case 0x3C:
            createFile(r);
            break;
        case 0x3D:
            openFile(r);
            break;
        case 0x3E:
            closeFile(r);
            break;
        case 0x3F:
            readFile(r);
            break;
        case 0x40:
            writeFile(r);
            break;
        case 0x41:
            deleteFile(r);
            break;
        case 0x42:
            seekFile(r);
            break;
        case 0x43:
            fileAttributes(r);
            break;
        case 0x44:
            deviceInformation(r);
            break;
        case 0x45:
            duplicateHandle(r);
            break;
        case 0x46:
            forceDuplicateHandle(r);
            break;
        case 0x47:
            currentDirectoryOf(r);
            break;
        case 0x48:
            allocateMemory(r);
            break;
        case 0x49:
            freeMemory(r);
            break;
        case 0x4A:
            resizeMemory(r);
            break;
        case 0x4C:
            throw ProgramTerminated{r.al()};
        case 0x4D:
            // The return code can be fetched once: reading clears it, and a second call gets 0.
            r.ax = mem.read16(dataLinear(kReturnCode));
            mem.write16(dataLinear(kReturnCode), 0);
            break;
        case 0x4E:
            findFirst(r);
            break;
        case 0x4F:
            findNext(r);
            break;
        case 0x50:
            setCurrentPsp(r.bx);
            break;
        case 0x51:
        case 0x62:
            r.bx = currentPsp();
            break;
        case 0x52:
            r.es = kDataSegment;
            r.bx = kListOfLists;
            break;
        case 0x56:
            // One value of AL selects a rename that replaces the target; any other value takes the
            // ordinary rename.
            if (r.al() == kRenameReplacing) {
                replaceFile(r);
            } else {
                renameFile(r);
            }
            break;
        case 0x59:
            // Gives back what the last fail call stored. Reading does not clear it, and CL keeps
            // its old value.
            r.ax = mem.read16(dataLinear(kExtendedError));
            r.setBh(mem.read8(dataLinear(kErrorClass)));
            r.setBl(mem.read8(dataLinear(kErrorAction)));
            r.setCh(mem.read8(dataLinear(kErrorLocus)));
            break;
        case 0x5A:
            createUniqueFile(r);
            break;
        case 0x5B:
            createNewFile(r);
            break;
        case 0x5C:
            lockRegion(r);
            break;
        case 0x68:
            commitFile(r);
            break;
        default:
            fail(r, dos_error::kInvalidFunction);
            break;
    }
}

void Dos::allocateMemory(Registers& r) {
    uint16_t error = 0, largest = 0;
    uint16_t segment = arena_.allocate(currentPsp(), r.bx, error, largest);
    // Segment 0 means failure. BX then tells the largest free block, which is why programs ask for
    // FFFFh paragraphs, more than there can be, to learn how much is available.
    if (segment == 0) {
        fail(r, error);
        r.bx = largest;
        return;
    }
    r.ax = segment;
    succeed(r);
}

void Dos::freeMemory(Registers& r) {
    // ES holds the block's segment as allocateMemory returned it in AX.
    uint16_t error = arena_.free(r.es);
    if (error != 0) return fail(r, error);
    succeed(r);
}

void Dos::resizeMemory(Registers& r) {
    uint16_t largest = 0;
    uint16_t error = arena_.resize(r.es, r.bx, largest);
    if (error != 0) {
        fail(r, error);
        // Set after fail, this tells the program how large the block could become.
        r.bx = largest;
        return;
    }
    succeed(r);
}

// Tells trouble with the device from an ordinary answer about a file. ENOENT, for example, gives
// false and goes back to the program as an error code without INT 24h.
bool Dos::isHardError(int error) {
    switch (error) {
        case EIO:
        case EROFS:
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
        case ESTALE:
            return true;
        default:
            return false;
    }
}

// Calls the program's INT 24h handler with the registers DOS would give it and turns its answer
// into Retry, Fail or the end of the program. For EIO the code depends on the place: a failed
// write of file data is a write fault, while the same error in a directory is a general failure.
// ESTALE falls to general failure too.
Dos::HardErrorAnswer Dos::criticalError(int error, bool writing, bool dataArea) {
    uint8_t code = dos_error::kCriticalGeneralFailure;
    switch (error) {
        case EROFS:
            code = dos_error::kCriticalWriteProtect;
            break;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            code = dos_error::kCriticalNotReady;
            break;
        case EIO:
            code = !dataArea ? dos_error::kCriticalGeneralFailure
                   : writing ? dos_error::kCriticalWriteFault
                             : dos_error::kCriticalReadFault;
            break;
        default:
            break;
    }
    Memory& mem = m_.memory();
    Registers r;
    uint8_t flags = dos_error::kCriticalFailAllowed | dos_error::kCriticalRetryAllowed;
    if (writing) flags |= dos_error::kCriticalWriting;
    flags |= dataArea ? dos_error::kCriticalAreaData : dos_error::kCriticalAreaDirectory;
    r.setAh(flags);
    r.setAl(kDriveC);
    r.di = code;
    // BP:SI points at the device header that initData wrote for C:.
    r.bp = kDataSegment;
    r.si = kDeviceHeader;
    mem.write8(dataLinear(kErrorDrive), kDriveC);

    // While the handler runs, DOS counts as not busy but in a critical error.
    uint8_t inDosBefore = mem.read8(dataLinear(kInDosFlag));
    mem.write8(dataLinear(kCriticalErrorFlag), 1);
    // A call at depth 1 shows 0 while the handler runs; a flag that is already 0 stays 0.
    if (inDosBefore > 0) mem.write8(dataLinear(kInDosFlag), static_cast<uint8_t>(inDosBefore - 1));
    // A handler may end the program by an exception, so the flags are put back by a destructor.
    // The saved depth must be back before the enclosing InDosScope subtracts its own 1.
    struct Restore {
        Memory& mem;
        uint8_t inDos;
        ~Restore() {
            mem.write8(dataLinear(kCriticalErrorFlag), 0);
            mem.write8(dataLinear(kInDosFlag), inDos);
        }
    } restore{mem, inDosBefore};
    m_.interrupt(0x24, r);

    switch (r.al()) {
        case dos_error::kAnswerRetry:
            return HardErrorAnswer::Retry;
        case dos_error::kAnswerAbort:
            // Unwinds the DOS call that failed together with the program.
            throw ProgramTerminated{0};
        default:
            // Ignore is not offered for host files, and DOS takes it as Fail then.
            return HardErrorAnswer::Fail;
    }
}

// Runs a host call that returns a negative errno on failure. Success and ordinary errors go
// straight back to the caller. After a hard error the handler decides: if the call gives -EIO, the
// answer is Retry and the second run gives 12, the result is 12. There is no limit on retries, and
// call starts again from its beginning, so it must be repeatable.
int64_t Dos::withCriticalErrors(const std::function<int64_t()>& call, bool writing, bool dataArea) {
    for (;;) {
        int64_t result = call();
        if (result >= 0 || !isHardError(static_cast<int>(-result))) return result;
        if (criticalError(static_cast<int>(-result), writing, dataArea) == HardErrorAnswer::Fail) {
            // A separate value, so the caller can tell a handler's Fail from an errno result.
            return kFailedByHandler;
        }
    }
}

uint16_t Dos::errorFromErrno(int error) const {
    return dos_error::fromErrno(error);
}

}  // namespace pc
