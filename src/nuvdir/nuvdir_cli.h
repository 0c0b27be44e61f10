#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace nuvdir {

// nuvdir's command line: the command, its options and files. The default
// directory file is NUV.DIR in `programDirectory`; `ldistCode` is the
// dialers' long-distance code from NUV.CNF, so that an import can say when
// the dialer will not dial a number as written. Returns the exit status.
int RunNuvdir(const std::vector<std::string>& arguments, const std::string& programDirectory,
              std::ostream& out, std::ostream& err, const std::string& ldistCode = "");

}  // namespace nuvdir
