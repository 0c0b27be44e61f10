#include "dialer/call_log.h"

#include <algorithm>
#include <span>

#include "config/settings.h"
#include "console/clock_text.h"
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
constexpr std::string_view kGap = "   ";
constexpr std::string_view kLineEnd = "\r\n";

std::string_view TrimBlanksAndNuls(std::string_view text) {
    auto blankOrNul = [](char c) { return c == ' ' || c == '\0'; };
    while (!text.empty() && blankOrNul(text.front())) text.remove_prefix(1);
    while (!text.empty() && blankOrNul(text.back())) text.remove_suffix(1);
    return text;
}

// Opens the log positioned at its end, creating it when it is missing (and
// only then: a log that exists but cannot be opened is never recreated).
int OpenForAppending(DosServices& dos, const std::string& path) {
    int handle = dos.open(path, open_mode::kReadWrite);
    if (handle < 0) {
        if (dos.lastError() != kFileNotFound) return -1;
        return dos.create(path);
    }
    if (dos.seek(handle, 0, 2) < 0) {
        dos.close(handle);
        return -1;
    }
    return handle;
}

void WriteText(DosServices& dos, int handle, std::string_view text) {
    dos.write(handle, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string DirectoryField(std::string_view dirFile) {
    std::string base(dirFile.substr(0, dirFile.find('.')));
    for (char& c : base) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return base;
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
    int handle = OpenForAppending(dos, path);
    if (handle < 0) return;
    std::string header(kLogHeaderLine1);
    header += kLineEnd;
    header += kLogHeaderLine2;
    header += kLineEnd;
    WriteText(dos, handle, header);
    dos.close(handle);
}

void AppendCallLine(Dialer& dialer, std::string_view entry, std::string_view number) {
    DosServices& dos = dialer.dos;
    DosServices::CriticalErrorsAnswered answered(dos);
    int handle = OpenForAppending(dos, dialer.startup.LogPath);
    if (handle < 0) return;
    if (LogTypeAccepts(dialer.settings.LogType, number)) {
        std::string line =
            CallLine(entry, number, DateText(dos), TimeText(dos.machine()), dialer.table.DirFile);
        line += kLineEnd;
        WriteText(dos, handle, line);
    }
    dos.close(handle);
}

void ToggleLogging(Dialer& dialer) {
    dialer.settings.LogCall = Toggled(dialer.settings.LogCall);
    if (dialer.settings.LogCall != 0) WriteLogHeader(dialer);
    ShowFlags(dialer);
}

}  // namespace nuv
