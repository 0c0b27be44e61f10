#pragma once

#include <span>
#include <string>

#include "console/dos_services.h"
#include "dialer/browse_commands.h"

namespace nuv {

// Width of a name in the file list and of the typed-name field.
constexpr int kFileNameWidth = 12;

// Number of files (read-only, hidden, system or archive; not directories)
// that match a DOS wildcard pattern; 0 when none or when the path does not
// exist.
int CountFiles(DosServices& dos, const std::string& pattern);

// list[0] holds the pattern; the names of the matching files, in the order
// DOS finds them, go into list[1], list[2], ..., each padded with spaces to
// 12 characters. Stops when the list is full; returns the number of names
// written.
int ReadFileNames(DosServices& dos, std::span<std::string> list);

}  // namespace nuv
