/*
 * Loads and stores the settings record through DOS calls, and makes up a default one. LoadConfig
 * tests for the file, reads what it holds into a zeroed record, decodes that and only then applies
 * the start options. StoreConfig encodes first, creates the file if it is missing and writes the
 * record over the old one in place. A CriticalErrorsAnswered guard decides during which of these
 * calls disk errors are failed at once.
 */
#include "config/config_file.h"

#include <optional>
#include <span>

namespace nuv {
namespace {

// A search can also report a directory, so a directory of that name counts as no file.
bool Exists(DosServices& dos, const std::string& path) {
    FindResult found;
    return dos.findFirst(path, attr::kAnyFile, found) && (found.attributes & attr::kDirectory) == 0;
}

// Reads up to the record's size from the start of the file; what the file
// does not hold stays zero.
void ReadRecord(DosServices& dos, int handle, ConfigRecord& record) {
    if (dos.seek(handle, 0, 0) != 0) return;
    std::size_t filled = 0;
    // A short read is followed by another one; 0 at the end of the file or -1 on an error stops
    // the loop and keeps the bytes already in the record.
    while (filled < record.size()) {
        int got = dos.read(handle, std::span<uint8_t>(record).subspan(filled));
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
}

}  // namespace

std::string ProgramDirOf(std::string_view programPath) {
    // The backslash stays, so a file name can be appended directly: "C:\NUV\NUV.EXE" gives
    // "C:\NUV\", and "NUV.EXE" gives "".
    std::size_t lastBackslash = programPath.rfind('\\');
    if (lastBackslash == std::string_view::npos) return "";
    return std::string(programPath.substr(0, lastBackslash + 1));
}

std::string ProgramDirectory(DosServices& dos) {
    if (dos.majorVersion() < 3) return "";
    return ProgramDirOf(dos.programPath());
}

bool LoadConfig(DosServices& dos, const std::string& path, const ConfigLoadOptions& options,
                Settings& settings) {
    bool found;
    {
        // The block ends the guard before the file is opened, so a dialer's open and read run with
        // the earlier handler back in place.
        DosServices::CriticalErrorsAnswered answered(dos);
        found = Exists(dos, path);
    }
    if (!found) return false;

    ConfigRecord record{};
    {
        std::optional<DosServices::CriticalErrorsAnswered> answered;
        if (!options.dialer) answered.emplace(dos);
        // Reading needs no write access: a file the user may only read (a
        // shared install, a file marked read-only) still gives its settings.
        int handle = dos.open(path, open_mode::kRead);
        if (handle >= 0) {
            ReadRecord(dos, handle, record);
            dos.close(handle);
        }
    }

    // This replaces every field, so the options below have to come after it.
    settings =
        DecodeRecord(record, options.dialer ? TextTrim::BlanksAndNuls : TextTrim::BlanksOnly);
    if (options.blackWhite) ApplyColorSet(settings, kMonochromeSet);
    if (options.toggleTime) settings.SysTime = Toggled(settings.SysTime);
    return true;
}

bool StoreConfig(DosServices& dos, const std::string& path, const Settings& settings) {
    ConfigRecord record = EncodeRecord(settings);
    DosServices::CriticalErrorsAnswered answered(dos);
    // Creating an existing file would empty it, so only a missing one is created; both cases then
    // go on through the same open.
    if (!Exists(dos, path)) {
        int created = dos.create(path, attr::kArchive);
        if (created < 0) return false;
        dos.close(created);
    }
    int handle = dos.open(path, open_mode::kReadWrite);
    if (handle < 0) return false;
    bool written =
        dos.seek(handle, 0, 0) == 0 && dos.write(handle, record) == static_cast<int>(record.size());
    // The close runs even after a failed write, so the handle is given back, and its own failure
    // counts too.
    bool closed = dos.close(handle);
    return written && closed;
}

bool IsColorDisplay(int displayType) {
    return displayType == 5 || displayType == 7 || displayType == 9 || displayType == 10;
}

Settings MakeUpDefaults(int displayType) {
    Settings s;
    ApplyColorSet(s, IsColorDisplay(displayType) ? kColorSet : kMonochromeSet);
    s.MatchCase = 0;
    s.Reserved1 = 0;
    s.LogCall = 0;
    s.ComPort = 0;
    s.ToneFreq = 200;
    s.Reserved2 = 0;
    s.SysTime = -1;
    s.HotKey = 0x0839;
    s.DirFile = "NUV.DIR";
    s.ModemInit = " ";
    s.AccessCode = "      ";
    s.LDistCode = "      ";
    s.DialCommand = "ATDT";
    s.BaudRate = "1200";
    s.LogType = "Both";
    return s;
}

}  // namespace nuv
