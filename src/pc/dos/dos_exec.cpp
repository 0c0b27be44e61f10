/*
 * Loads a program into DOS memory, runs it and takes it down again. exec builds the environment,
 * allocates the program's block, fills in its PSP, shares the parent's handles with it and makes
 * it the current process before calling run. A program ends by returning or by an exception, and
 * either way endProcess restores the saved vectors and then frees the program or leaves it
 * resident. The parent's PSP and DTA become current again after that, so calls to exec can nest.
 */
#include "pc/dos/dos.h"
#include "pc/dos/dos_errors.h"

namespace pc {

namespace {
constexpr uint8_t kUnusedHandle = 0xFF;
constexpr uint16_t kPspParagraphs = 0x10;
constexpr uint16_t kMinimumResidentParagraphs = 6;  // DOS keeps at least the PSP's first 96 bytes
constexpr uint16_t kPspVersion = 0x40;
constexpr uint16_t kPspDosCall = 0x50;
constexpr uint16_t kPspFirstFcb = 0x5C;
constexpr uint16_t kPspSecondFcb = 0x6C;
constexpr size_t kMaxEnvironment = 0x8000;
constexpr uint8_t kReturnNormal = 0;
constexpr uint8_t kReturnResident = 3;

// Addresses wrap at 1 MiB, so the result stays within 00000h to FFFFFh.
uint32_t linear(uint16_t segment, uint32_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
}

// "C:\NUV\NUVR.EXE" -> "NUVR": the name DOS 4 and later put in the block header.
std::string programName(const std::string& path) {
    size_t slash = path.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    return dos_names::upper(name.substr(0, 8));
}
}  // namespace

// Must run while the parent is still the current process: its PSP supplies the strings, and the
// new block is first allocated in its name. Returns 0 when no block can be had, with the reason in
// error.
uint16_t Dos::buildEnvironment(const std::string& programPath, uint16_t& error) {
    // A child gets a copy of its parent's strings, then (DOS 3 and later) a
    // count word of 1 and its own full path.
    Memory& mem = m_.memory();
    std::vector<uint8_t> block;
    uint16_t parentEnvironment = mem.read16(linear(currentPsp(), kPspEnvironment));
    if (parentEnvironment != 0) {
        uint32_t at = linear(parentEnvironment, 0);
        // Each string ends in a 0 byte, and a 0 where the next string would start ends the list.
        // "A=1" and "B=2" thus copy as 8 bytes, and the closing 0 is added after the loop. The
        // size limit stops the copy if no end is found.
        while (block.size() < kMaxEnvironment && mem.read8(at) != 0) {
            while (block.size() < kMaxEnvironment && mem.read8(at) != 0)
                block.push_back(mem.read8(at++));
            block.push_back(0);
            ++at;
        }
    } else {
        for (const std::string& s : config_.environment) {
            block.insert(block.end(), s.begin(), s.end());
            block.push_back(0);
        }
    }
    block.push_back(0);
    if (config_.majorVersion >= 3) {
        block.push_back(0x01);
        block.push_back(0x00);
        block.insert(block.end(), programPath.begin(), programPath.end());
        block.push_back(0);
    }
    // Rounds up to whole 16-byte paragraphs: 33 bytes need 3.
    uint16_t paragraphs = static_cast<uint16_t>((block.size() + 15) / 16);
    uint16_t largest = 0;
    uint16_t segment = arena_.allocate(currentPsp(), paragraphs, error, largest);
    if (segment == 0) return 0;
    // Clears the block first, so the unused end of the last paragraph holds zeros.
    mem.fill(linear(segment, 0), paragraphs * 16u, 0);
    mem.writeBlock(linear(segment, 0), block);
    return segment;
}

// Saves the INT 22h to 24h vectors as they stand at the call, so it has to run before the program
// can change them. The handle table starts out wholly unused; exec fills in the inherited handles
// afterwards.
void Dos::buildPsp(uint16_t psp, uint16_t parent, uint16_t environment, uint16_t topOfMemory,
                   const std::string& commandTail) {
    Memory& mem = m_.memory();
    uint32_t base = linear(psp, 0);
    mem.fill(base, 0x100, 0);
    mem.write8(base + 0x00, 0xCD);  // INT 20h
    mem.write8(base + 0x01, 0x20);
    mem.write16(base + kPspTopOfMemory, topOfMemory);
    mem.write8(base + 0x05, 0x9A);  // CALL FAR to the CP/M-style entry
    mem.write32(base + 0x06, 0xF01DFEF0);
    auto saveVector = [&](uint16_t offset, uint8_t number) {
        FarPtr v = m_.vector(number);
        // Offset first, then segment, the order in which endProcess reads them back.
        mem.write16(base + offset, v.offset);
        mem.write16(base + offset + 2, v.segment);
    };
    saveVector(kPspTerminateVector, 0x22);
    saveVector(kPspCtrlBreakVector, 0x23);
    saveVector(kPspCriticalErrorVector, 0x24);
    mem.write16(base + kPspParent, parent);
    mem.fill(base + kPspHandleTable, kHandlesPerProcess, kUnusedHandle);
    mem.write16(base + kPspEnvironment, environment);
    mem.write16(base + kPspHandleCount, kHandlesPerProcess);
    // A far pointer to the table inside this same PSP, offset word first.
    mem.write16(base + kPspHandleTablePointer, kPspHandleTable);
    mem.write16(base + kPspHandleTablePointer + 2, psp);
    mem.write32(base + 0x38, 0xFFFFFFFF);  // no previous PSP
    // The major version is the low byte: 5.0 is stored as 0005h.
    mem.write16(base + kPspVersion,
                static_cast<uint16_t>(config_.majorVersion | (config_.minorVersion << 8)));
    mem.write8(base + kPspDosCall, 0xCD);  // INT 21h, RETF
    mem.write8(base + kPspDosCall + 1, 0x21);
    mem.write8(base + kPspDosCall + 2, 0xCB);
    // Blank names of 8 + 3 characters; the drive byte before each stays 0.
    mem.fill(base + kPspFirstFcb + 1, 11, ' ');
    mem.fill(base + kPspSecondFcb + 1, 11, ' ');

    std::string tail = commandTail.substr(0, commandTail.find('\r'));
    // The limit makes the tail fit the PSP's 256 bytes: the length is at 80h, 126 characters fill
    // 81h to FEh, and the carriage return lands on FFh, the last byte.
    if (tail.size() > static_cast<size_t>(kMaxCommandTail)) tail.resize(kMaxCommandTail);
    mem.write8(base + kPspCommandTail, static_cast<uint8_t>(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) {
        mem.write8(base + kPspCommandTail + 1 + static_cast<uint32_t>(i),
                   static_cast<uint8_t>(tail[i]));
    }
    mem.write8(base + kPspCommandTail + 1 + static_cast<uint32_t>(tail.size()), '\r');
}

ExecResult Dos::exec(Program& program, const std::string& dosProgramPath,
                     const std::string& commandTail, ExecOptions options) {
    ExecResult result;
    Memory& mem = m_.memory();
    uint16_t parent = currentPsp();
    FarPtr parentDta = currentDta();

    uint32_t paragraphs = kPspParagraphs + options.codeParagraphs + options.dataParagraphs;
    // Block sizes are 16-bit paragraph counts, so a larger program is refused before anything is
    // allocated.
    if (paragraphs > 0xFFFF) {
        result.loadError = dos_error::kInsufficientMemory;
        return result;
    }
    uint16_t error = 0, largest = 0;
    uint16_t environment = buildEnvironment(dosProgramPath, error);
    if (environment == 0) {
        result.loadError = error;
        return result;
    }
    uint16_t psp = arena_.allocate(parent, static_cast<uint16_t>(paragraphs), error, largest);
    if (psp == 0) {
        // The environment was allocated first and would otherwise stay behind after the failed
        // load.
        arena_.free(environment);
        result.loadError = error;
        return result;
    }
    // Both blocks were allocated for the parent, because the child's PSP segment was not known
    // yet. Handing them to the child lets freeOwnedBy release them when it ends.
    arena_.setOwner(environment, psp);
    arena_.setOwner(psp, psp);
    if (config_.majorVersion >= 4) arena_.setName(psp, programName(dosProgramPath));
    // Has to come before buildPsp, whose fields lie in the first 256 bytes of this block.
    mem.fill(linear(psp, 0), paragraphs * 16u, 0);
    buildPsp(psp, parent, environment, static_cast<uint16_t>(psp + paragraphs), commandTail);

    // The child inherits its parent's open handles, sharing their file positions.
    for (int h = 0; h < kHandlesPerProcess; ++h) {
        // The handle is looked up in the current process, so this loop must finish before
        // setCurrentPsp switches to the child. Unused slots, entries nobody references and entries
        // not marked as inherited leave the child's slot at FFh.
        uint8_t index = sftIndexOf(static_cast<uint16_t>(h));
        if (index >= fileTable_.size() || fileTable_[index].references == 0 ||
            !fileTable_[index].inherited)
            continue;
        // The child's copy counts as a handle of its own, so one process closing the file does not
        // take it from the other.
        ++fileTable_[index].references;
        mem.write8(linear(psp, kPspHandleTable + static_cast<uint32_t>(h)), index);
    }

    setCurrentPsp(psp);
    // The default DTA is at PSP:80h, over the command tail, so a program must read its tail before
    // a disk call writes there.
    setCurrentDta({psp, kPspCommandTail});
    result.psp = psp;
    // Code follows the PSP and data follows the code: with the PSP at 0200h and 100h paragraphs of
    // code, code starts at 0210h and data at 0310h.
    ProgramContext context{m_,
                           psp,
                           environment,
                           static_cast<uint16_t>(psp + kPspParagraphs),
                           static_cast<uint16_t>(psp + kPspParagraphs + options.codeParagraphs),
                           options.dataParagraphs};
    auto finish = [&](bool resident, uint16_t keep) {
        endProcess(psp, resident, keep);
        setCurrentPsp(parent);
        setCurrentDta(parentDta);
    };
    try {
        program.run(context);
        finish(false, 0);
    } catch (const ProgramTerminated& end) {
        finish(false, 0);
        result.exitCode = end.exitCode;
    } catch (const ProgramStaysResident& keep) {
        finish(true, keep.paragraphs);
        result.exitCode = keep.exitCode;
        result.stayedResident = true;
    } catch (...) {
        // Anything else unwinding the program (a test's script that ran
        // out, a host failure) still takes the program out of DOS.
        finish(false, 0);
        throw;
    }
    // The low byte is the exit code, the high byte how the program ended: code 2 from a resident
    // program is stored as 0302h. An exception passed on above skips this.
    mem.write16(
        linear(kDataSegment, kReturnCode),
        static_cast<uint16_t>(result.exitCode |
                              ((result.stayedResident ? kReturnResident : kReturnNormal) << 8)));
    return result;
}

// The vectors are put back in both cases, and first, because their saved copies lie in the PSP
// that may be freed below.
void Dos::endProcess(uint16_t psp, bool resident, uint16_t keepParagraphs) {
    Memory& mem = m_.memory();
    auto restoreVector = [&](uint16_t offset, uint8_t number) {
        m_.setVector(number,
                     {mem.read16(linear(psp, offset + 2u)), mem.read16(linear(psp, offset))});
    };
    restoreVector(kPspTerminateVector, 0x22);
    restoreVector(kPspCtrlBreakVector, 0x23);
    restoreVector(kPspCriticalErrorVector, 0x24);
    if (resident) {
        uint16_t largest = 0;
        // The size includes the PSP, so a request for 3 paragraphs keeps 6. Returning here leaves
        // the program's handles open and its environment allocated.
        arena_.resize(psp, std::max(keepParagraphs, kMinimumResidentParagraphs), largest);
        return;
    }
    // Handles are closed before the memory goes, since their table is in the PSP.
    for (int h = 0; h < kHandlesPerProcess; ++h) closeHandle(psp, h);
    arena_.freeOwnedBy(psp);
}

}  // namespace pc
