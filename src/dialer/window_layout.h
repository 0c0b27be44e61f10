#pragma once

#include "config/settings.h"
#include "console/cp437.h"

namespace nuv {

// Where the dialer window sits on the screen and how it is drawn (its
// glyphs are console/cp437.h's). It takes
// rows 15 to 25 of an 80-column screen: the title bar, the frame's top
// border, seven entries on rows 17 to 23 with the bar in their middle, the
// frame's bottom border and the key line.
constexpr int kWindowTop = 15;
constexpr int kTitleRow = 15;
constexpr int kTopBorderRow = 16;
constexpr int kFirstListRow = 17;
constexpr int kBarRow = 20;  // the current entry, or a prompt
constexpr int kLastListRow = 23;
constexpr int kListRows = kLastListRow - kFirstListRow + 1;
constexpr int kKeyLineRow = 25;
constexpr int kWindowBottom = 25;
constexpr int kClockColumn = 56;  // the title bar's clock, NUVR's

// The program name in a title line, whatever the colours.
constexpr int kProgramNameAttribute = 15;

}  // namespace nuv
