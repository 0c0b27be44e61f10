#pragma once

#include <iosfwd>
#include <string>

namespace nuvdir {

// Reports on `out`, with line numbers, what the programs will do with the
// directory file that its writer may not expect: lines longer or shorter
// than 74 characters, LF-only or missing line ends, NUL and Ctrl-Z bytes,
// bytes that look like UTF-8, lines past the 800 entries nuvn loads,
// numbers with blanks inside, numbers that appear twice. Returns the
// number of reports, or -1 (with a message on `err`) when the file cannot
// be read.
int CheckDirectoryFile(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace nuvdir
