#pragma once

#include <string>

#include "dialer/dialer_profile.h"

namespace nuv {

struct Dialer;

// The seven lines of the help screen: rows 17 to 23, row 20 from column 2
// (over the bar's markers), the others from column 3.
struct HelpLine {
    int row;
    int column;
    std::string text;
};
const HelpLine* HelpLines(DialerKind kind);  // seven lines
constexpr int kHelpLineCount = 7;

// F1: shows the help over the list and waits for a key, which is not acted
// on. The browse loop puts the window back afterwards.
void ShowHelpScreen(Dialer& dialer);

}  // namespace nuv
