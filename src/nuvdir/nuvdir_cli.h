#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace nuvdir {

// nuvdir's command line: the command, its options and files. The default
// directory file is NUV.DIR in `programDirectory`. Returns the exit status.
int RunNuvdir(const std::vector<std::string>& arguments, const std::string& programDirectory,
              std::ostream& out, std::ostream& err);

}  // namespace nuvdir
