#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "setup/setup.h"

namespace nuv {

// The number setting a number field edits (fields 1 to 6 and 10).
int16_t& NumberSetting(Settings& settings, int field);

// The decimal text of a value, "-" in front when negative, no blanks.
std::string DecimalText(int16_t value);
// What a number field of `cells` cells shows for a value: its decimal text,
// or, when that is wider than the field, the field filled with "*" (a value
// only a hand-made file can hold; it stays stored until the field is edited).
std::string FieldNumberText(int16_t value, int cells);
// The edited text read as a number: blanks anywhere are skipped, one "+" or
// "-" is taken, then digits up to the first other character; no digits
// gives 0. Cut to 16 bits: "1E2" is 1, "7 5" is 75, "   " is 0.
int16_t ReadNumber(std::string_view text);

// Writes a value at (row, column) in the loaded ColorHighlight.
void ShowNumber(Setup& setup, int16_t value, int row, int column, int cells);

// Edits a number setting in its cells; the key that ended the edit is left
// in setup.lastKey. No range is checked here.
void EditNumber(Setup& setup, int16_t& value, int row, int column, int width);

}  // namespace nuv
