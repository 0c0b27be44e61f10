#pragma once

#include <cstdint>

#include "setup/setup.h"

namespace nuv {

// The mask and scan texts of a hot key: its upper-case hexadecimal digits
// without leading zeros, the last two the scan text, the ones before it the
// mask text ("0" in front of a single digit, empty when there are none).
// Below 10h there is only one digit: the scan text gets a "0" in front.
HotKeyTexts HotKeyTextsOf(int16_t hotKey);

// Writes the hot key's texts at row 23 in the loaded ColorHighlight.
void ShowHotKey(Setup& setup);

// F2: takes a Shift, Ctrl or Alt press as the mask (any other key beeps and
// is not taken), then any key press as the scan code, and sets HotKey.
void CaptureHotKey(Setup& setup);

}  // namespace nuv
