#pragma once

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos_names.h"
#include "pc/dos/dos_paths.h"
#include "pc/dos/memory_arena.h"
#include "pc/dos/program.h"
#include "pc/far_ptr.h"
#include "pc/file_system.h"
#include "pc/machine.h"

namespace pc {

struct DosConfig {
    uint8_t majorVersion = 5;
    uint8_t minorVersion = 0;
    // The host directory that is drive C:.
    std::string fileSystemRoot = "/";
    // More drives, D: to Z:, each the host directory given.
    std::vector<std::pair<char, std::string>> drives;
    // The current directory on C: ("\WORK\DATA"). Empty: the host's current
    // directory when it lies under the root, else the root.
    std::string currentDirectory;
    // The strings every program finds in its environment.
    std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "PROMPT=$P$G"};
    // Entries of the system file table (FILES=), the standard devices included.
    int files = 40;
};

// DOS: the INT 21h services over the host file system, the memory-block chain
// in machine memory, the program segment prefix of each program, and the
// program loader. Its code sits at kKernelSegment, its data (the list of
// lists, the InDOS and critical-error flags, the current PSP and DTA) at
// kDataSegment, where resident programs find them as on a real PC.
class Dos {
  public:
    static constexpr uint16_t kKernelSegment = 0x0070;
    static constexpr uint16_t kDataSegment = 0x0080;
    static constexpr uint16_t kFirstMemoryBlock = 0x0100;
    static constexpr uint16_t kTopOfMemory = 0xA000;  // 640 KiB

    static constexpr FarPtr kProgramTerminateEntry{kKernelSegment, 0x00};  // INT 20h
    static constexpr FarPtr kFunctionEntry{kKernelSegment, 0x10};          // INT 21h
    static constexpr FarPtr kTerminateAddressEntry{kKernelSegment, 0x20};  // INT 22h
    static constexpr FarPtr kCtrlBreakEntry{kKernelSegment, 0x30};         // INT 23h
    static constexpr FarPtr kCriticalErrorEntry{kKernelSegment, 0x40};     // INT 24h
    static constexpr FarPtr kAbsoluteReadEntry{kKernelSegment, 0x50};      // INT 25h
    static constexpr FarPtr kAbsoluteWriteEntry{kKernelSegment, 0x60};     // INT 26h
    static constexpr FarPtr kIdleEntry{kKernelSegment, 0x70};              // INT 28h
    static constexpr FarPtr kMultiplexEntry{kKernelSegment, 0x80};         // INT 2Fh

    // In the data segment: the list of lists (52h returns its address; the
    // word before it is the first memory block) and the swappable data area.
    static constexpr uint16_t kListOfLists = 0x0026;

    // AX=56FFh: rename DS:DX to ES:DI, replacing ES:DI in one step when it
    // exists; the replaced file keeps its permissions, owner, hard links and
    // symbolic link (see ReplaceFile). Our own extension: a PC's DOS has no
    // such call, and a crash between its delete and rename loses the file.
    static constexpr uint8_t kRenameReplacing = 0xFF;
    // Bit 3 of the open mode (3Dh AL), reserved on a PC's DOS: every write
    // through the handle goes to the end of the file in one step, wherever
    // the file pointer is, so that two programs appending to one file never
    // write over each other's data.
    static constexpr uint8_t kOpenAppend = 0x08;
    static constexpr uint16_t kDeviceHeader = 0x00C0;  // what INT 24h gets in BP:SI
    static constexpr uint16_t kSwappableData = 0x0100;
    static constexpr uint16_t kCriticalErrorFlag = kSwappableData + 0x00;
    static constexpr uint16_t kInDosFlag = kSwappableData + 0x01;
    static constexpr uint16_t kErrorDrive = kSwappableData + 0x02;
    static constexpr uint16_t kErrorLocus = kSwappableData + 0x03;
    static constexpr uint16_t kExtendedError = kSwappableData + 0x04;
    static constexpr uint16_t kErrorAction = kSwappableData + 0x06;
    static constexpr uint16_t kErrorClass = kSwappableData + 0x07;
    static constexpr uint16_t kCurrentDta = kSwappableData + 0x0C;
    static constexpr uint16_t kCurrentPsp = kSwappableData + 0x10;
    static constexpr uint16_t kReturnCode = kSwappableData + 0x14;

    // Program segment prefix fields.
    static constexpr uint16_t kPspTopOfMemory = 0x02;
    static constexpr uint16_t kPspTerminateVector = 0x0A;
    static constexpr uint16_t kPspCtrlBreakVector = 0x0E;
    static constexpr uint16_t kPspCriticalErrorVector = 0x12;
    static constexpr uint16_t kPspParent = 0x16;
    static constexpr uint16_t kPspHandleTable = 0x18;
    static constexpr uint16_t kPspEnvironment = 0x2C;
    static constexpr uint16_t kPspHandleCount = 0x32;
    static constexpr uint16_t kPspHandleTablePointer = 0x34;
    static constexpr uint16_t kPspCommandTail = 0x80;
    static constexpr int kHandlesPerProcess = 20;
    static constexpr int kMaxCommandTail = 126;

    Dos(Machine& machine, FileSystem& files, DosConfig config = {});
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // Loads a program as DOS EXEC does (environment, PSP, code and data in
    // blocks owned by the new PSP), runs it and takes it down again, or
    // leaves it resident when it ends with keep-process.
    ExecResult exec(Program& program, const std::string& dosProgramPath,
                    const std::string& commandTail, ExecOptions options = {});

    const DosConfig& config() const { return config_; }
    MemoryArena& memoryArena() { return arena_; }
    const DosPaths& paths() const { return paths_; }
    // The host's spelling of a directory programs are run from (DosPaths::learnSpelling).
    void learnSpelling(const std::string& hostDirectory) { paths_.learnSpelling(hostDirectory); }
    uint16_t currentPsp() const;
    FarPtr currentDta() const;
    FarPtr inDosAddress() const { return {kDataSegment, kInDosFlag}; }
    uint8_t inDos() const;
    // The process DOS started at boot, parent of the first program.
    uint16_t shellPsp() const { return shellPsp_; }
    // The current directory in DOS form ("C:\WORK").
    std::string currentDirectory() const { return "C:" + paths_.currentDirectory(); }
    // Where a DOS name lands on the host ("" when it cannot resolve).
    std::string hostPathOf(std::string_view dosName) const;
    // The DOS form of a host path under the root ("" when outside it).
    std::string dosPathOf(const std::string& hostPath) const { return paths_.dosPathOf(hostPath); }

  private:
    enum class Device : uint8_t { None, Console, Aux, Printer };
    struct OpenFile {
        int references = 0;  // handles (in any process) that share this entry
        Device device = Device::None;
        int fd = -1;
        uint8_t access = 0;     // 0 read, 1 write, 2 read/write
        bool inherited = true;  // a child process gets a copy of the handle
    };
    struct Search {
        std::vector<std::string> dosNames;  // in the order they are given out
        std::vector<std::string> hostNames;
        std::string hostDirectory;
        dos_names::Fields pattern;
        uint8_t attributes = 0;
        size_t next = 0;
    };
    enum class HardErrorAnswer { Retry, Fail };

    // Boot.
    void bindEntries();
    void initData();
    void startShell();

    // INT 21h.
    void functionCall(Registers& r);
    void dispatch(Registers& r);
    static bool raisesInDos(uint8_t function);
    void succeed(Registers& r);
    void fail(Registers& r, uint16_t error);
    std::string readName(uint16_t segment, uint16_t offset) const;

    // Console and character devices (dos_console.cpp).
    uint8_t readConsoleKey(bool wait, bool& available);
    uint8_t waitConsoleKey();
    void writeConsole(std::string_view text);
    std::string readConsoleLine(size_t maxLength);
    void consoleFunction(Registers& r);
    int64_t readDevice(Device device, std::span<uint8_t> buffer);
    int64_t writeDevice(Device device, std::span<const uint8_t> buffer);

    // Handles and files (dos_files.cpp).
    int openFileEntry(OpenFile entry);
    int handleSlot();  // a free JFT slot of the current process, or -1
    OpenFile* fileOf(uint16_t handle);
    uint8_t sftIndexOf(uint16_t handle) const;
    void setSftIndex(uint16_t handle, uint8_t index);
    void releaseEntry(uint8_t index);
    void closeHandle(uint16_t psp, int handle);
    void createFile(Registers& r);
    void openFile(Registers& r);
    void closeFile(Registers& r);
    void readFile(Registers& r);
    void writeFile(Registers& r);
    void seekFile(Registers& r);
    void deleteFile(Registers& r);
    void renameFile(Registers& r);
    void replaceFile(Registers& r);
    void createNewFile(Registers& r);
    void createUniqueFile(Registers& r);
    void createWith(Registers& r, bool exclusive);
    uint32_t uniqueNames_ = 0;
    // The date as DOS keeps it: taken from the clock when DOS starts, and
    // advanced by a day each time the BIOS reports that its tick count
    // passed midnight. So the date and the time of day (from the tick
    // count) always form a pair that existed.
    std::chrono::sys_days today_{};
    void followMidnight();
    void fileAttributes(Registers& r);
    void commitFile(Registers& r);
    void lockRegion(Registers& r);
    void duplicateHandle(Registers& r);
    void forceDuplicateHandle(Registers& r);
    void deviceInformation(Registers& r);
    void findFirst(Registers& r);
    void findNext(Registers& r);
    bool fillFoundEntry(Search& search, uint16_t searchId);
    void changeDirectory(Registers& r);
    void currentDirectoryOf(Registers& r);
    uint16_t attributesOf(const HostFileStatus& status) const;

    // Hard errors: INT 24h with the registers DOS passes; "abort" ends the program.
    static bool isHardError(int error);
    HardErrorAnswer criticalError(int error, bool writing, bool dataArea);
    // Runs a host call, asking INT 24h about hard errors: returns the call's
    // result, or kFailedByHandler when the handler answered "fail".
    static constexpr int64_t kFailedByHandler = INT64_MIN;
    int64_t withCriticalErrors(const std::function<int64_t()>& call, bool writing, bool dataArea);
    uint16_t errorFromErrno(int error) const;

    // Memory (dos.cpp).
    void allocateMemory(Registers& r);
    void freeMemory(Registers& r);
    void resizeMemory(Registers& r);

    // Processes (dos_exec.cpp).
    void setCurrentPsp(uint16_t psp);
    void setCurrentDta(FarPtr dta);
    uint16_t buildEnvironment(const std::string& programPath, uint16_t& error);
    void buildPsp(uint16_t psp, uint16_t parent, uint16_t environment, uint16_t topOfMemory,
                  const std::string& commandTail);
    void endProcess(uint16_t psp, bool resident, uint16_t keepParagraphs);

    Machine& m_;
    FileSystem& files_;
    DosConfig config_;
    MemoryArena arena_;
    DosPaths paths_;
    std::vector<OpenFile> fileTable_;
    std::map<uint16_t, Search> searches_;
    uint16_t nextSearchId_ = 1;
    uint16_t shellPsp_ = 0;
    uint8_t pendingScanCode_ = 0;  // second half of an extended key read through DOS
    std::string pendingConsoleInput_;
};

}  // namespace pc
