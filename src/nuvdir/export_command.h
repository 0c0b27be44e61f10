#pragma once

#include <iosfwd>
#include <string>

namespace nuvdir {

enum class OutputFormat { kVcard, kCsv };

// Writes the entries of a directory file to `out` as UTF-8: one vCard 4.0
// or one CSV row (after a header row) per entry. Importing the result again
// gives the same entries. 0, or 2 when the file cannot be read.
int RunExport(const std::string& path, OutputFormat format, std::ostream& out, std::ostream& err);

}  // namespace nuvdir
