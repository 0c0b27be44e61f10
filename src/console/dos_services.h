#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/far_ptr.h"
#include "pc/machine.h"

namespace nuv {

// File attributes as DOS uses them.
namespace attr {
constexpr uint16_t kReadOnly = 0x01;
constexpr uint16_t kHidden = 0x02;
constexpr uint16_t kSystem = 0x04;
constexpr uint16_t kVolume = 0x08;
constexpr uint16_t kDirectory = 0x10;
constexpr uint16_t kArchive = 0x20;
constexpr uint16_t kAnyFile = 0x27;  // read-only, hidden, system, archive
}  // namespace attr

// Open modes (INT 21h 3Dh, AL).
namespace open_mode {
constexpr uint8_t kRead = 0;
constexpr uint8_t kWrite = 1;
constexpr uint8_t kReadWrite = 2;
// With kWrite or kReadWrite: every write goes to the end of the file in one
// step (this DOS's own bit; two programs appending never overwrite).
constexpr uint8_t kAppend = 0x08;
}  // namespace open_mode

struct FindResult {
    std::string name;  // as DOS gives it: 8.3, upper case
    uint16_t attributes = 0;
    uint32_t size = 0;
};

struct DosDate {
    int year = 0, month = 0, day = 0, dayOfWeek = 0;
};

struct DosTime {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The system's calls to DOS: each goes through INT 21h with the registers
// DOS expects; names and buffers are passed in a transfer area in the
// program's own data segment, as a DOS program would pass them.
// Failures come back as -1 / false with the DOS error code in lastError().
class DosServices {
  public:
    // transferArea: at least kTransferSize bytes of machine memory that
    // belong to the calling program.
    static constexpr uint16_t kTransferSize = 0x1200;
    DosServices(pc::Machine& machine, pc::FarPtr transferArea);

    pc::Machine& machine() { return m_; }
    uint16_t lastError() const { return lastError_; }

    // Version: major number (30h).
    int majorVersion();
    // Program identity (62h) and what DOS keeps in the PSP.
    uint16_t currentPsp();
    // The command tail at PSP:80h (without the length byte and the CR).
    std::string commandTail();
    // The full program path behind the environment strings, or "" when the
    // environment has none (DOS before 3.0).
    std::string programPath();

    // Files. Handles are >= 0; -1 means failure.
    bool findFirst(std::string_view pattern, uint16_t attributes, FindResult& result);
    bool findNext(FindResult& result);
    int create(std::string_view name, uint16_t attributes = 0);
    // Creates a file only when none exists (5Bh); -1 with lastError() 50h
    // when one does.
    int createNew(std::string_view name, uint16_t attributes = 0);
    // Creates a file of a fresh name in `folder` (a path ending in "\\",
    // 5Ah); its full name goes to `name`.
    int createUnique(std::string_view folder, std::string& name);
    int open(std::string_view name, uint8_t mode);
    // Returns the number of bytes moved, or -1.
    int read(int handle, std::span<uint8_t> buffer);
    int write(int handle, std::span<const uint8_t> buffer);
    // whence: 0 from start, 1 from current, 2 from end. Returns the new position or -1.
    int64_t seek(int handle, int64_t offset, int whence);
    bool close(int handle);
    // Flushes a file's data to the disk (68h).
    bool commit(int handle);
    // Record locking (5Ch): false with lastError() 21h while another
    // process holds an overlapping lock.
    bool lockRegion(int handle, uint32_t offset, uint32_t length);
    bool unlockRegion(int handle, uint32_t offset, uint32_t length);
    bool remove(std::string_view name);
    // Fails when `to` exists: DOS never replaces a file by renaming.
    bool rename(std::string_view from, std::string_view to);
    // Renames `from` to `to`, replacing an existing `to` in one step and
    // keeping what the host file was (permissions, owner, links).
    bool replace(std::string_view from, std::string_view to);
    // File attributes (43h): attr::kReadOnly and the others.
    bool getAttributes(std::string_view name, uint16_t& attributes);
    bool setAttributes(std::string_view name, uint16_t attributes);

    void writeStandardOutput(std::string_view text);

    pc::FarPtr getVector(uint8_t number);
    void setVector(uint8_t number, pc::FarPtr handler);

    DosDate date();
    DosTime time();

    // Ends the program (4Ch); does not return.
    [[noreturn]] void terminate(uint8_t exitCode);
    // Terminate and stay resident (31h); does not return.
    [[noreturn]] void keepProcess(uint8_t exitCode, uint16_t paragraphs);

    pc::FarPtr inDosFlagAddress();                // 34h
    uint16_t firstMemoryBlock();                  // 52h: the word before ES:BX
    bool freeBlock(uint16_t segment);             // 49h
    uint16_t allocateBlock(uint16_t paragraphs);  // 48h: the segment, or 0
    void setPsp(uint16_t segment);                // 50h
    uint16_t getPsp();                            // 51h
    void setDta(pc::FarPtr dta);                  // 1Ah
    pc::FarPtr getDta();                          // 2Fh

    // While one of these lives, critical errors (INT 24h) are answered by
    // the program: the failing call fails instead of asking the user.
    class CriticalErrorsAnswered {
      public:
        explicit CriticalErrorsAnswered(DosServices& dos);
        ~CriticalErrorsAnswered();
        CriticalErrorsAnswered(const CriticalErrorsAnswered&) = delete;
        CriticalErrorsAnswered& operator=(const CriticalErrorsAnswered&) = delete;
        bool errorSeen() const;

      private:
        DosServices& dos_;
        pc::FarPtr previous_;
    };

  private:
    pc::Registers call(pc::Registers regs);
    // Copies a name into the transfer area; a null pointer when it cannot
    // be passed (too long, or holding a NUL).
    // Puts the name in the transfer area, points DS:DX at it and calls DOS;
    // nothing when the name cannot be passed (too long, or holding a NUL).
    std::optional<pc::Registers> callWithName(pc::Registers regs, std::string_view name);
    pc::FarPtr putName(std::string_view name);
    pc::FarPtr putNameAt(std::string_view name, uint16_t areaOffset);
    bool readFound(FindResult& result);
    bool renameCall(uint8_t function, std::string_view from, std::string_view to);

    pc::Machine& m_;
    pc::FarPtr transfer_;
    uint16_t lastError_ = 0;
    bool criticalErrorSeen_ = false;
    int criticalErrorsAnsweredDepth_ = 0;
};

}  // namespace nuv
