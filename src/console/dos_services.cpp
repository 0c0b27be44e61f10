/*
 * Wraps the DOS functions of interrupt 21h in C++ calls. DOS sees only the emulated memory, so
 * names and data are first copied into the transfer area, and results are copied out of it. Each
 * method fills registers and goes through call, which records the error code; failures then come
 * back as false, -1, 0 or an empty value. The parts of the transfer area are shared by all
 * methods, so what one leaves there lasts only until the next use of that part.
 */
#include "console/dos_services.h"

#include <algorithm>
#include <optional>

#include "pc/dos/program.h"

namespace nuv {

namespace {
// The transfer area: two name buffers, the DTA of the directory searches,
// the data buffer that reads and writes go through in chunks, and the place
// of the critical-error handler.
constexpr uint16_t kNameArea = 0x0000;
constexpr uint16_t kSecondNameArea = 0x0100;
// Includes the closing NUL, so a name has at most 255 characters.
constexpr uint16_t kNameRoom = 0x0100;
constexpr uint16_t kFindArea = 0x0200;
constexpr uint16_t kDataArea = 0x0280;
constexpr uint16_t kHandlerArea = DosServices::kTransferSize - 0x10;
// Everything between the search area and the handler's 16 bytes; longer reads and writes are split
// into chunks of this size.
constexpr uint16_t kDataRoom = kHandlerArea - kDataArea;

// These two codes are also set by the class itself when it refuses a call before DOS sees it.
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kInvalidHandle = 6;

// Where find-first and find-next leave their result in the DTA.
constexpr uint16_t kFoundAttribute = 0x15;
constexpr uint16_t kFoundSize = 0x1A;
constexpr uint16_t kFoundName = 0x1E;

// In the PSP, the word at 2Ch is the segment of the environment; the byte at 80h is the length of
// the command tail, whose text follows.
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kPspCommandTail = 0x80;

}  // namespace

DosServices::DosServices(pc::Machine& machine, pc::FarPtr transferArea)
    : m_(machine), transfer_(transferArea) {}

pc::Registers DosServices::call(pc::Registers regs) {
    m_.interrupt(0x21, regs);
    // DOS reports failure in the carry flag with the code in AX. A successful call resets the
    // error to 0, so it has to be looked at before the next call.
    lastError_ = regs.carry() ? regs.ax : 0;
    return regs;
}

// An empty result means that the name was refused and DOS was not called, so callers test for that
// before they look at the carry flag.
std::optional<pc::Registers> DosServices::callWithName(pc::Registers regs, std::string_view name) {
    pc::FarPtr at = putName(name);
    if (at.isNull()) {
        lastError_ = kPathNotFound;
        return std::nullopt;
    }
    regs.ds = at.segment;
    regs.dx = at.offset;
    return call(regs);
}

pc::FarPtr DosServices::putName(std::string_view name) {
    return putNameAt(name, kNameArea);
}

// A null pointer tells the caller that the name was refused; nothing has been written then.
pc::FarPtr DosServices::putNameAt(std::string_view name, uint16_t area) {
    pc::FarPtr at = transfer_.plus(area);
    // A NUL inside the name would cut it short; a name too long for DOS is refused.
    if (name.find('\0') != std::string_view::npos || name.size() >= kNameRoom) return {};
    for (size_t i = 0; i < name.size(); ++i) {
        m_.poke8(at.plus(static_cast<uint16_t>(i)), static_cast<uint8_t>(name[i]));
    }
    m_.poke8(at.plus(static_cast<uint16_t>(name.size())), 0);
    return at;
}

int DosServices::majorVersion() {
    pc::Registers r;
    r.setAh(0x30);
    return call(r).al();
}

uint16_t DosServices::currentPsp() {
    pc::Registers r;
    r.setAh(0x62);
    return call(r).bx;
}

std::string DosServices::commandTail() {
    uint16_t psp = currentPsp();
    uint8_t length = m_.peek8({psp, kPspCommandTail});
    // The tail has 127 bytes after its length byte, so a larger length would lead out of the PSP.
    length = std::min<uint8_t>(length, 127);
    std::string tail;
    for (uint16_t i = 0; i < length; ++i) {
        char c = static_cast<char>(m_.peek8({psp, static_cast<uint16_t>(kPspCommandTail + 1 + i)}));
        // The carriage return ends the tail even if the length says more.
        if (c == '\r') break;
        tail.push_back(c);
    }
    return tail;
}

std::string DosServices::programPath() {
    if (majorVersion() < 3) return {};
    uint16_t environment = m_.peek16({currentPsp(), kPspEnvironment});
    if (environment == 0) return {};
    // Skip the strings up to the empty one, then the count word.
    uint32_t offset = 0;
    constexpr uint32_t kLimit = 0x8000;
    // With the bytes "A=1", 0, 0, the inner loop stops at 3 and the step after it leads to 4,
    // where the empty string ends the outer loop. The count word is then at 5 and the path at 7.
    while (offset < kLimit && m_.peek8({environment, static_cast<uint16_t>(offset)}) != 0) {
        while (offset < kLimit && m_.peek8({environment, static_cast<uint16_t>(offset)}) != 0)
            ++offset;
        ++offset;
    }
    ++offset;
    // Without an end of the strings inside the limit there is no path to read.
    if (offset + 2 >= kLimit) return {};
    uint16_t count = m_.peek16({environment, static_cast<uint16_t>(offset)});
    if (count == 0) return {};
    offset += 2;
    std::string path;
    while (offset < kLimit && path.size() < 255) {
        char c = static_cast<char>(m_.peek8({environment, static_cast<uint16_t>(offset++)}));
        if (c == 0) break;
        path.push_back(c);
    }
    return path;
}

bool DosServices::readFound(FindResult& result) {
    pc::FarPtr dta = transfer_.plus(kFindArea);
    result.attributes = m_.peek8(dta.plus(kFoundAttribute));
    result.size = m_.peek32(dta.plus(kFoundSize));
    result.name.clear();
    // Eight characters, a dot, three more and the NUL make 13 bytes.
    for (uint16_t i = 0; i < 13; ++i) {
        char c = static_cast<char>(m_.peek8(dta.plus(static_cast<uint16_t>(kFoundName + i))));
        if (c == 0) break;
        result.name.push_back(c);
    }
    return true;
}

bool DosServices::findFirst(std::string_view pattern, uint16_t attributes, FindResult& result) {
    // Each search works in a DTA of its own, so it leaves the command tail at PSP:80h alone.
    setDta(transfer_.plus(kFindArea));
    pc::Registers r;
    r.setAh(0x4E);
    r.cx = attributes;
    auto done = callWithName(r, pattern);
    // On failure the result keeps what it held before.
    if (!done || done->carry()) return false;
    return readFound(result);
}

// DOS continues from the search state that findFirst left in the DTA, so a new findFirst ends the
// earlier search. Opening, reading and writing files in between is possible, since they use other
// parts of the transfer area.
bool DosServices::findNext(FindResult& result) {
    setDta(transfer_.plus(kFindArea));
    pc::Registers r;
    r.setAh(0x4F);
    if (call(r).carry()) return false;
    return readFound(result);
}

// An existing file of that name is emptied.
int DosServices::create(std::string_view name, uint16_t attributes) {
    pc::Registers r;
    r.setAh(0x3C);
    r.cx = attributes;
    auto done = callWithName(r, name);
    return !done || done->carry() ? -1 : done->ax;
}

// Unlike create, this fails when the file exists, so the test and the creation are one step.
int DosServices::createNew(std::string_view name, uint16_t attributes) {
    pc::Registers r;
    r.setAh(0x5B);
    r.cx = attributes;
    auto done = callWithName(r, name);
    return !done || done->carry() ? -1 : done->ax;
}

int DosServices::createUnique(std::string_view folder, std::string& name) {
    constexpr std::size_t kUniqueNameLength = 13;  // what DOS appends, with its NUL
    // DOS appends the name in place, so the folder must leave room for it: 242 characters pass,
    // 243 are refused.
    if (folder.size() + kUniqueNameLength >= kNameRoom) {
        lastError_ = kPathNotFound;
        return -1;
    }
    pc::Registers r;
    r.setAh(0x5A);
    r.cx = 0;
    auto done = callWithName(r, folder);
    if (!done || done->carry()) return -1;
    name.clear();
    // The folder has become the full path here, and it has to be fetched before another call puts
    // a name in the same area.
    pc::FarPtr at = transfer_.plus(kNameArea);
    for (uint16_t i = 0; i < kNameRoom; ++i) {
        uint8_t c = m_.peek8(at.plus(i));
        if (c == 0) break;
        name += static_cast<char>(c);
    }
    return done->ax;
}

int DosServices::open(std::string_view name, uint8_t mode) {
    pc::Registers r;
    r.setAh(0x3D);
    r.setAl(mode);
    auto done = callWithName(r, name);
    return !done || done->carry() ? -1 : done->ax;
}

int DosServices::read(int handle, std::span<uint8_t> buffer) {
    if (handle < 0) {
        lastError_ = kInvalidHandle;
        return -1;
    }
    pc::FarPtr area = transfer_.plus(kDataArea);
    size_t done = 0;
    while (done < buffer.size()) {
        uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(buffer.size() - done, kDataRoom));
        pc::Registers r;
        r.setAh(0x3F);
        r.bx = static_cast<uint16_t>(handle);
        r.cx = chunk;
        r.ds = area.segment;
        r.dx = area.offset;
        r = call(r);
        // An error after earlier chunks reports the bytes that did arrive, so a result below the
        // size asked for may be an error as well as the end of the file; the last error tells them
        // apart.
        if (r.carry()) return done > 0 ? static_cast<int>(done) : -1;
        m_.peekBlock(area, buffer.subspan(done, r.ax));
        done += r.ax;
        // A full chunk does not show whether more follows, so the loop asks again.
        if (r.ax < chunk) break;  // the end of the data
    }
    return static_cast<int>(done);
}

int DosServices::write(int handle, std::span<const uint8_t> buffer) {
    if (handle < 0) {
        lastError_ = kInvalidHandle;
        return -1;
    }
    pc::FarPtr area = transfer_.plus(kDataArea);
    size_t done = 0;
    // The body runs once even for an empty buffer: a DOS write of zero bytes sets the end of the
    // file at the current position.
    do {
        uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(buffer.size() - done, kDataRoom));
        m_.pokeBlock(area, buffer.subspan(done, chunk));
        pc::Registers r;
        r.setAh(0x40);
        r.bx = static_cast<uint16_t>(handle);
        r.cx = chunk;
        r.ds = area.segment;
        r.dx = area.offset;
        r = call(r);
        // As in read, -1 means that nothing was transferred before the error; callers compare the
        // result with the size they gave.
        if (r.carry()) return done > 0 ? static_cast<int>(done) : -1;
        done += r.ax;
        if (r.ax < chunk) break;  // the disk is full
    } while (done < buffer.size());
    return static_cast<int>(done);
}

int64_t DosServices::seek(int handle, int64_t offset, int whence) {
    pc::Registers r;
    r.setAh(0x42);
    r.setAl(static_cast<uint8_t>(whence));
    r.bx = static_cast<uint16_t>(handle);
    // DOS takes 32 bits, high word in CX. A negative offset goes over in two's complement: -1
    // becomes FFFF in both words.
    auto raw = static_cast<uint32_t>(offset);
    r.cx = static_cast<uint16_t>(raw >> 16);
    r.dx = static_cast<uint16_t>(raw);
    r = call(r);
    if (r.carry()) return -1;
    // DX is widened before the shift, so positions from 80000000h up stay positive and differ from
    // the -1 of a failure.
    return (static_cast<int64_t>(r.dx) << 16) | r.ax;
}

bool DosServices::close(int handle) {
    pc::Registers r;
    r.setAh(0x3E);
    r.bx = static_cast<uint16_t>(handle);
    return !call(r).carry();
}

// Has DOS write the file's buffered data and its directory entry to disk while the handle stays
// open.
bool DosServices::commit(int handle) {
    pc::Registers r;
    r.setAh(0x68);
    r.bx = static_cast<uint16_t>(handle);
    return !call(r).carry();
}

namespace {
// Locking (0) and unlocking (1) share one layout, with the offset in CX:DX and the length in
// SI:DI. DOS unlocks only a region given with the same offset and length as it was locked.
pc::Registers LockRegisters(uint8_t function, int handle, uint32_t offset, uint32_t length) {
    pc::Registers r;
    r.ax = static_cast<uint16_t>(0x5C00 | function);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(offset >> 16);
    r.dx = static_cast<uint16_t>(offset);
    r.si = static_cast<uint16_t>(length >> 16);
    r.di = static_cast<uint16_t>(length);
    return r;
}
}  // namespace

bool DosServices::lockRegion(int handle, uint32_t offset, uint32_t length) {
    return !call(LockRegisters(0, handle, offset, length)).carry();
}

bool DosServices::unlockRegion(int handle, uint32_t offset, uint32_t length) {
    return !call(LockRegisters(1, handle, offset, length)).carry();
}

bool DosServices::remove(std::string_view name) {
    pc::Registers r;
    r.setAh(0x41);
    auto done = callWithName(r, name);
    return done && !done->carry();
}

bool DosServices::rename(std::string_view from, std::string_view to) {
    return renameCall(0x00, from, to);
}

bool DosServices::replace(std::string_view from, std::string_view to) {
    // AL=FFh: this DOS's rename that replaces an existing target in one step.
    constexpr uint8_t kRenameReplacing = 0xFF;
    return renameCall(kRenameReplacing, from, to);
}

bool DosServices::renameCall(uint8_t function, std::string_view from, std::string_view to) {
    pc::FarPtr source = putNameAt(from, kNameArea);
    // Both names have to be in memory during the one call, so the target gets an area of its own.
    pc::FarPtr target = putNameAt(to, kSecondNameArea);
    if (source.isNull() || target.isNull()) {
        lastError_ = kPathNotFound;
        return false;
    }
    pc::Registers r;
    r.setAh(0x56);
    r.setAl(function);
    r.ds = source.segment;
    r.dx = source.offset;
    r.es = target.segment;
    r.di = target.offset;
    return !call(r).carry();
}

bool DosServices::getAttributes(std::string_view name, uint16_t& attributes) {
    pc::Registers r;
    r.ax = 0x4300;
    auto done = callWithName(r, name);
    // On failure the caller's attributes stay as they were.
    if (!done || done->carry()) return false;
    attributes = done->cx;
    return true;
}

bool DosServices::setAttributes(std::string_view name, uint16_t attributes) {
    pc::Registers r;
    r.ax = 0x4301;
    r.cx = attributes;
    auto done = callWithName(r, name);
    return done && !done->carry();
}

void DosServices::writeStandardOutput(std::string_view text) {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // An empty text must not reach write, where zero bytes would cut off a file that the output is
    // redirected to.
    if (!bytes.empty()) write(1, bytes);
}

pc::FarPtr DosServices::getVector(uint8_t number) {
    pc::Registers r;
    r.setAh(0x35);
    r.setAl(number);
    r = call(r);
    return {r.es, r.bx};
}

void DosServices::setVector(uint8_t number, pc::FarPtr handler) {
    pc::Registers r;
    r.setAh(0x25);
    r.setAl(number);
    r.ds = handler.segment;
    r.dx = handler.offset;
    call(r);
}

DosDate DosServices::date() {
    pc::Registers r;
    r.setAh(0x2A);
    r = call(r);
    // CX holds the year, DH the month, DL the day and AL the day of the week.
    return {r.cx, r.dh(), r.dl(), r.al()};
}

DosTime DosServices::time() {
    pc::Registers r;
    r.setAh(0x2C);
    r = call(r);
    // In order: hours, minutes, seconds and hundredths.
    return {r.ch(), r.cl(), r.dh(), r.dl()};
}

void DosServices::terminate(uint8_t exitCode) {
    pc::Registers r;
    r.setAh(0x4C);
    r.setAl(exitCode);
    call(r);
    // If the call comes back, the exception takes the exit code up through the C++ callers, so
    // this method does not return normally.
    throw pc::ProgramTerminated{exitCode};
}

void DosServices::keepProcess(uint8_t exitCode, uint16_t paragraphs) {
    pc::Registers r;
    r.setAh(0x31);
    r.setAl(exitCode);
    // Memory to keep, counted in paragraphs of 16 bytes.
    r.dx = paragraphs;
    call(r);
    throw pc::ProgramStaysResident{exitCode, paragraphs};
}

pc::FarPtr DosServices::inDosFlagAddress() {
    pc::Registers r;
    r.setAh(0x34);
    r = call(r);
    return {r.es, r.bx};
}

uint16_t DosServices::firstMemoryBlock() {
    pc::Registers r;
    r.setAh(0x52);
    r = call(r);
    // The word just before the address DOS returns holds the segment of the first memory control
    // block.
    return m_.peek16({r.es, static_cast<uint16_t>(r.bx - 2)});
}

bool DosServices::freeBlock(uint16_t segment) {
    pc::Registers r;
    r.setAh(0x49);
    r.es = segment;
    return !call(r).carry();
}

uint16_t DosServices::allocateBlock(uint16_t paragraphs) {
    pc::Registers r;
    r.setAh(0x48);
    r.bx = paragraphs;
    r = call(r);
    // Segment 0 is never an allocated block, so it can stand for failure.
    return r.carry() ? 0 : r.ax;
}

// DOS takes file handles from the current process, so this also changes which open files the
// handles refer to.
void DosServices::setPsp(uint16_t segment) {
    pc::Registers r;
    r.setAh(0x50);
    r.bx = segment;
    call(r);
}

uint16_t DosServices::getPsp() {
    pc::Registers r;
    r.setAh(0x51);
    return call(r).bx;
}

// The searches come through here too, so a DTA set by a caller is no longer in force after
// findFirst or findNext.
void DosServices::setDta(pc::FarPtr dta) {
    pc::Registers r;
    r.setAh(0x1A);
    r.ds = dta.segment;
    r.dx = dta.offset;
    call(r);
}

pc::FarPtr DosServices::getDta() {
    pc::Registers r;
    r.setAh(0x2F);
    r = call(r);
    return {r.es, r.bx};
}

DosServices::CriticalErrorsAnswered::CriticalErrorsAnswered(DosServices& dos)
    : dos_(dos), previous_(dos.getVector(0x24)) {
    // A nested guard clears this as well, so errorSeen tells of errors since the newest guard was
    // made.
    dos_.criticalErrorSeen_ = false;
    pc::FarPtr handler = dos_.transfer_.plus(kHandlerArea);
    // Only the outermost guard binds the handler. An inner one finds it in place and saves its
    // address as the previous vector, so the end of the inner guard leaves errors answered.
    if (dos_.criticalErrorsAnsweredDepth_++ == 0) {
        DosServices* services = &dos_;
        dos_.m_.bindHandler(
            handler,
            [services](pc::Registers& r) {
                services->criticalErrorSeen_ = true;
                r.setAl(3);  // fail the call
            },
            "critical errors answered");
    }
    dos_.setVector(0x24, handler);
}

DosServices::CriticalErrorsAnswered::~CriticalErrorsAnswered() {
    pc::FarPtr handler = dos_.transfer_.plus(kHandlerArea);
    // The vector goes back before the handler is unbound, so it does not point at a handler that
    // is gone. Each guard restores what it found, so guards have to end in the reverse order of
    // their making.
    dos_.setVector(0x24, previous_);
    if (--dos_.criticalErrorsAnsweredDepth_ == 0) dos_.m_.unbindHandler(handler);
}

bool DosServices::CriticalErrorsAnswered::errorSeen() const {
    return dos_.criticalErrorSeen_;
}

}  // namespace nuv
