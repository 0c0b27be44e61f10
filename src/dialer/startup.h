#pragma once

#include <string>
#include <string_view>

#include "dialer/dialer.h"

namespace nuv {

// The start-up steps the two dialers share, as four groups that each
// program runs in its own order:
//   A  command tail and its /B and /T options
//   B  syntax request (/? or /H): print the syntax text
//   C  program directory, NUV.CNF, directory file name, file paths
//   D  directory file loaded into the table, or the built-in entry

void GroupA(Dialer& dialer);
// Returns true when the syntax text was printed: the program then ends.
bool GroupB(Dialer& dialer);
// Returns false when NUV.CNF is missing: the message was printed and the
// program then ends.
bool GroupC(Dialer& dialer);
void GroupD(Dialer& dialer);

// The pieces of the groups.

// Leading blanks and tabs removed, a-z converted to upper case.
std::string NormalizeCommandTail(std::string_view rawTail);
// Options are found anywhere in the (upper-cased) tail by plain substring search.
bool HasOption(std::string_view tail, std::string_view option);
// The nine syntax lines, each ended by CR LF.
std::string SyntaxText(const DialerProfile& profile);
// The directory file name for a name given on the command line.
std::string ApplyFileNameRules(std::string_view name);

}  // namespace nuv
