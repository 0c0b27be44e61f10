#pragma once

#include <string_view>

namespace nuv {

struct Dialer;

// The title bar on row 15 and the key line on row 25 of the dialer window.

// The title bar from `column` on: NUVR writes it whole from column 1; NUVN
// keeps its banner's first 12 columns and writes it from column 13.
void TitleBar(Dialer& dialer, int column);
// The 4-character mode word at row 15, column 74, e.g. "View", "Dir ".
void ShowMode(Dialer& dialer, std::string_view word);
// The last 34 characters of DirPath in lower case at row 15, column 19.
void ShowDirName(Dialer& dialer);
// The case ("c") and log ("l") indicators at row 15, columns 69 and 70.
void ShowFlags(Dialer& dialer);
// The browse key line on row 25 with its key names highlighted.
void KeyLine(Dialer& dialer);
// Paints row 25, columns first to last, in ColorKeys.
void HiLite(Dialer& dialer, int first, int last);

}  // namespace nuv
