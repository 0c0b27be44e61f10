#pragma once

#include <climits>

#include <cstdint>
#include <string>

#include "console/dos_services.h"
#include "entries/directory_table.h"

namespace nuv {

// -1 when a file (not a directory) with any of the attributes read-only,
// hidden, system or archive matches the path, else 0.
int16_t FileExists(DosServices& dos, const std::string& path);

// Number of lines: the CR bytes of the file, plus one when the last byte that
// is not an LF is not a CR. -1 when the file cannot be opened. A caller that
// needs to know no more than whether there are `enough` lines gets `enough`
// once that many are counted, and the rest of the file is not read.
int CountFileLines(DosServices& dos, const std::string& path, int enough = INT_MAX);

// Fills the (cleared) table from the file at table.DirPath. A file that
// exists but cannot be read (no permission, a read error, a FIFO or a
// device) loads as an empty directory, or as far as it could be read, and
// sets table.LoadFailed; so does one with more entries than the table holds
// (the first ones load).
void LoadDirectory(DosServices& dos, DirectoryTable& table);

// Finishes or undoes what a save killed half-way left beside the file at
// `path`: a complete new copy is put in place, an incomplete one deleted,
// and an old file that was renamed aside is given its name back. Called
// before the file is looked for.
void RecoverInterruptedSave(DosServices& dos, const std::string& path);

// Writes the non-blank entries to table.DirPath, each as 74 characters and
// CR LF. The new contents go to a temporary file beside the old one, which
// replaces it in one step once they are complete on the disk (keeping its
// permissions, owner, links). On failure DirectoryChanged is left alone and
// false is returned; so also, touching nothing, when the table's file could
// not be read or holds more than the table (table.LoadFailed).
bool SaveDirectory(DosServices& dos, DirectoryTable& table);

// The single entry used when the directory file does not exist.
extern const char kBuiltInEntry[kEntryWidth + 1];
void InstallBuiltInEntry(DirectoryTable& table);

}  // namespace nuv
