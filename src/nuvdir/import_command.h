#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "nuvdir/phone_number.h"

namespace nuvdir {

enum class InputFormat { kGuess, kVcard, kCsv, kAbook };

struct ImportOptions {
    InputFormat format = InputFormat::kGuess;
    std::string into;  // the directory file
    bool replace = false;
    bool dryRun = false;
    InternationalPrefix international;
    std::vector<std::string> inputs;  // "-" is standard input
    std::string ldistCode;            // the dialers' long-distance code, to warn of its effect
};

// Reads every input, turns its contacts into entries and adds them to the
// directory file (or replaces its entries); reports per entry on `err`.
// 0 when every number was taken, 1 when some were refused or left out,
// 2 when an input or the directory could not be read or written (then
// nothing is changed).
int RunImport(const ImportOptions& options, std::ostream& out, std::ostream& err);

}  // namespace nuvdir
