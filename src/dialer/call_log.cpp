#include "dialer/call_log.h"

#include <algorithm>
#include <span>

#include "config/settings.h"
#include "console/clock_text.h"
#include "console/sound.h"
#include "console/text.h"
#include "dialer/dialer.h"
#include "dialer/status_line.h"
#include "directory/directory_file.h"

namespace nuv {
namespace {

constexpr int kNameColumn = 7;  // entry columns 7 to 28
constexpr int kNameWidth = 22;
constexpr int kNumberWidth = 14;
constexpr int kLocalNumberLength = 8;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kFileExists = 0x50;
constexpr std::string_view kGap = "   ";
constexpr std::string_view kLineEnd = "\r\n";

// Whether all of the text was written.
bool WriteText(DosServices& dos, int handle, std::string_view text) {
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return dos.write(handle, bytes) == static_cast<int>(text.size());
}

// Opens the log for appending, creating it when it is missing (and only
// then: a log that exists but cannot be opened is never recreated, and one
// another dialer creates in between is opened, not truncated).
int OpenLog(DosServices& dos, const std::string& path) {
    constexpr uint8_t kAppendMode = open_mode::kReadWrite | open_mode::kAppend;
    int handle = dos.open(path, kAppendMode);
    if (handle >= 0 || dos.lastError() != kFileNotFound) return handle;
    handle = dos.createNew(path);
    if (handle >= 0) {
        dos.close(handle);
    } else if (dos.lastError() != kFileExists) {
        return -1;
    }
    return dos.open(path, kAppendMode);
}

// The folder part of a path, with its trailing backslash.
std::string FolderOf(const std::string& path) {
    std::size_t end = path.find_last_of("\\:");
    return end == std::string::npos ? std::string{} : path.substr(0, end + 1);
}

// Holds a lock on the whole log while one append seeks to the end and
// writes, so lines from two dialers sharing the log never interleave or
// overwrite each other. A lock held elsewhere for longer than about a
// second is not waited for: the line is written all the same.
class LogLock {
  public:
    LogLock(DosServices& dos, int handle) : dos_(dos), handle_(handle) {
        for (int attempt = 0; attempt < kAttempts && !locked_; ++attempt) {
            locked_ = dos_.lockRegion(handle_, 0, kWholeFile);
            if (!locked_ && dos_.lastError() != kLockViolation) break;
            if (!locked_) WaitTicks(dos_.machine(), 1);
        }
    }
    ~LogLock() {
        if (locked_) dos_.unlockRegion(handle_, 0, kWholeFile);
    }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

  private:
    static constexpr uint32_t kWholeFile = 0xFFFFFFFF;
    static constexpr int kAttempts = 18;
    static constexpr uint16_t kLockViolation = 0x21;
    DosServices& dos_;
    int handle_;
    bool locked_ = false;
};

// One append: open (creating the file when missing), lock, seek to the
// end, write the whole text when there is any, close.
void AppendToLog(DosServices& dos, const std::string& path, std::string_view text) {
    int handle = OpenLog(dos, path);
    if (handle < 0) return;
    if (!text.empty()) {
        LogLock lock(dos, handle);
        if (dos.seek(handle, 0, 2) >= 0) WriteText(dos, handle, text);
    }
    dos.close(handle);
}

std::string DirectoryField(std::string_view dirFile) {
    return LowerCopy(dirFile.substr(0, dirFile.find('.')));
}

}  // namespace

bool LogTypeAccepts(std::string_view logType, std::string_view number) {
    std::size_t length = TrimBlanksAndNuls(number).size();
    if (logType == "Loc.") return length == kLocalNumberLength;
    if (logType == "LDst") return length > kLocalNumberLength;
    return logType == "Both";
}

std::string CallLine(std::string_view entry, std::string_view number, std::string_view date,
                     std::string_view time, std::string_view dirFile) {
    std::string name(
        entry.substr(std::min<std::size_t>(entry.size(), kNameColumn - 1), kNameWidth));
    name.resize(kNameWidth, ' ');
    std::string_view digits = TrimBlanksAndNuls(number).substr(0, kNumberWidth);
    std::string numberField(kNumberWidth - digits.size(), ' ');
    numberField += digits;

    std::string line(kGap);
    line += name;
    line += kGap;
    line += numberField;
    line += kGap;
    line += date;
    line += kGap;
    line += time;
    line += kGap;
    line += DirectoryField(dirFile);
    return line;
}

void WriteLogHeader(Dialer& dialer) {
    DosServices& dos = dialer.dos;
    const std::string& path = dialer.startup.LogPath;
    if (FileExists(dos, path) != 0) return;
    DosServices::CriticalErrorsAnswered answered(dos);
    std::string header(kLogHeaderLine1);
    header += kLineEnd;
    header += kLogHeaderLine2;
    header += kLineEnd;
    // The log comes into being with its header in one step (a file of its
    // own, renamed to the log's name only while that name is free), so a
    // second dialer doing the same at the same moment neither writes a
    // second header nor cuts off lines already written.
    std::string temporary;
    int handle = dos.createUnique(FolderOf(path), temporary);
    if (handle < 0) return;
    bool written = WriteText(dos, handle, header);
    dos.close(handle);
    if (!written || !dos.rename(temporary, path)) dos.remove(temporary);
}

void AppendCallLine(Dialer& dialer, std::string_view entry, std::string_view number) {
    DosServices& dos = dialer.dos;
    DosServices::CriticalErrorsAnswered answered(dos);
    std::string line;
    if (LogTypeAccepts(dialer.settings.LogType, number)) {
        line =
            CallLine(entry, number, DateText(dos), TimeText(dos.machine()), dialer.table.DirFile);
        line += kLineEnd;
    }
    AppendToLog(dos, dialer.startup.LogPath, line);
}

void ToggleLogging(Dialer& dialer) {
    dialer.settings.LogCall = Toggled(dialer.settings.LogCall);
    if (dialer.settings.LogCall != 0) WriteLogHeader(dialer);
    ShowFlags(dialer);
}

}  // namespace nuv
