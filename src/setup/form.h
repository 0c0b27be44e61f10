#pragma once

#include <array>
#include <string>
#include <string_view>

#include "setup/setup.h"

namespace nuv {

// The title line's notice, 58 characters from column 22.
constexpr std::string_view kSetupNotice =
    " NUV configuration -- colours, options, modem, hot key    ";
static_assert(kSetupNotice.size() == 58);

// Rows 14 to 25 of the form without values: the title line, the ten box
// lines and the key line, 80 characters each in code page 437.
constexpr int kFormLines = kFormBottom - kFormTop + 1;
std::array<std::string, kFormLines> FormLines();

// Draws the form with the loaded colours: title line, box, key line,
// captions, key names and the values of fields 2 to 16 and the hot key
// (field 1's editor shows its own value when it starts).
void DrawForm(Setup& setup);

// Writes a field's value at its place in the loaded ColorHighlight.
void ShowFieldValue(Setup& setup, int field);

}  // namespace nuv
