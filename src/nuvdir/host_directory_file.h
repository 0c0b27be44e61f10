#pragma once

// A directory file on the host, read and written by the same rules as the
// programs read and write it (directory/directory_lines.h).

#include <optional>
#include <string>

#include "entries/directory_table.h"

namespace nuvdir {

// The whole of a host file; nullopt with the reason in `error` when it
// cannot be read.
std::optional<std::string> ReadHostFile(const std::string& path, std::string& error);

// What loading a file as the programs do would drop: more lines than the
// table holds, text past column 74, data after a Ctrl-Z. Empty when nothing.
std::string LossOnLoad(const std::string& bytes, int capacity);

// Loads the file's bytes into a cleared table exactly as the programs do.
void LoadDirectoryBytes(const std::string& bytes, nuv::DirectoryTable& table);

// The bytes of the file that holds the table.
std::string DirectoryBytes(const nuv::DirectoryTable& table);

// Writes the table to `path` as the programs save it, and more carefully:
// into a new file beside it that is flushed to the disk and then renamed
// over the old one, which keeps its mode (a symbolic link keeps pointing
// at it). A file without write permission is left alone. Returns the reason
// when nothing was written.
std::optional<std::string> SaveDirectoryFile(const std::string& path,
                                             const nuv::DirectoryTable& table);

}  // namespace nuvdir
