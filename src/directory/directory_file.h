#pragma once

#include <cstdint>
#include <string>

#include "console/dos_services.h"
#include "directory/directory_table.h"

namespace nuv {

// -1 when a file (not a directory) with any of the attributes read-only,
// hidden, system or archive matches the path, else 0.
int16_t FileExists(DosServices& dos, const std::string& path);

// Number of lines: the CR bytes of the file, plus one when the last byte that
// is not an LF is not a CR. -1 when the file cannot be opened.
int CountFileLines(DosServices& dos, const std::string& path);

// Fills the (cleared) table from the file at table.DirPath. A file that
// exists but cannot be read loads as an empty directory.
void LoadDirectory(DosServices& dos, DirectoryTable& table);

// Writes the non-blank entries to table.DirPath, each as 74 characters and
// CR LF. The new contents go to a temporary file beside the old one, which is
// replaced only once they are complete on disk; on any failure the old file
// is left as it was, DirectoryChanged is left alone and false is returned.
bool SaveDirectory(DosServices& dos, DirectoryTable& table);

// The single entry used when the directory file does not exist.
extern const char kBuiltInEntry[kEntryWidth + 1];
void InstallBuiltInEntry(DirectoryTable& table);

}  // namespace nuv
