#pragma once

#include <iosfwd>
#include <string>

namespace nuvdir {

// Sorts the entries of a directory file as the editor's Sort does (the same
// code) and writes it back as the programs save it. A file that the
// programs would not load whole is left alone. 0, or 2 on a file error.
int RunSort(const std::string& path, bool dryRun, std::ostream& out, std::ostream& err);

}  // namespace nuvdir
