#pragma once

#include <string>
#include <string_view>

namespace nuv {

struct Dialer;

// NUV.LOG, the call log: two header lines, then one line per logged call.
// The file is opened and closed around every operation and failures to
// write it are not reported.

constexpr std::string_view kLogHeaderLine1 =
    "            Name                Number          Date        Time       Dir.";
constexpr std::string_view kLogHeaderLine2 =
    "  ------------------------ ---------------- ------------ ---------- ----------";

// Creates NUV.LOG with the two header lines when it does not exist.
void WriteLogHeader(Dialer& dialer);
// Appends the call line for `entry` (74 characters) and the number dialled
// (after the long-distance rule, before the access code) when LogType says
// the call is logged. The whole line goes to the end of the file in one write.
void AppendCallLine(Dialer& dialer, std::string_view entry, std::string_view number);
// F6: LogCall on or off, the header when it comes on, the indicator.
void ToggleLogging(Dialer& dialer);

// The call line without its CR LF.
std::string CallLine(std::string_view entry, std::string_view number, std::string_view date,
                     std::string_view time, std::string_view dirFile);
// Whether LogType logs a number of this many characters (blanks and NULs
// around it not counted).
bool LogTypeAccepts(std::string_view logType, std::string_view number);

}  // namespace nuv
