#pragma once

#include <string>
#include <string_view>

#include "config/config_record.h"
#include "config/settings.h"
#include "console/dos_services.h"

namespace nuv {

constexpr const char* kConfigFileName = "NUV.CNF";

// The full program path cut after its last "\" ("" when it has none).
std::string ProgramDirOf(std::string_view programPath);
// The directory that holds the running program, where all its files live:
// empty below DOS 3.0, which keeps no program path.
std::string ProgramDirectory(DosServices& dos);

// Which program reads the file, and what it does to the settings it reads.
struct ConfigLoadOptions {
    // Dialers: trailing NULs are cut from text fields and only the existence
    // test answers critical errors itself. NUVC: NULs are kept and every
    // access answers critical errors itself.
    bool dialer = true;
    bool blackWhite = false;  // /B: monochrome set instead of the stored colours
    bool toggleTime = false;  // /T: invert SysTime
};

// Fills `settings` from record 1 of the file at `path`. Returns false, and
// leaves `settings` alone, when the file does not exist. A file that exists
// but cannot be opened reads as 89 zero bytes; bytes beyond a short file's
// end read as zero.
bool LoadConfig(DosServices& dos, const std::string& path, const ConfigLoadOptions& options,
                Settings& settings);

// NUVC: writes bytes 0 to 88 of the file at `path` (created when missing,
// never truncated). Returns whether the record was written in full.
bool StoreConfig(DosServices& dos, const std::string& path, const Settings& settings);

// NUVC's record when NUV.CNF is missing: the colour set on colour displays
// (display types 5, 7, 9 and 10), the monochrome set on all others.
Settings MakeUpDefaults(int displayType);
bool IsColorDisplay(int displayType);

}  // namespace nuv
