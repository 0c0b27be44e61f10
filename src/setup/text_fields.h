#pragma once

#include <string>

#include "setup/setup.h"

namespace nuv {

// An access or long-distance code: any characters, six cells, edited until
// Enter, Down, Up, F2 or Esc; stored without leading and trailing blanks.
void EditCode(Setup& setup, std::string& code, int row, int column);

// The longest modem set-up text that still fits its 25 cells with "AT "
// put in front.
constexpr std::size_t kLongestTextForAtPrefix = 22;

// The modem set-up text (row 21, column 53, 25 cells, upper case). A text
// that is not blank must begin with "AT": otherwise "AT " is put in front
// (or, when that would not fit, the text is kept as typed), BeepTone sounds
// and the field is edited again. resume: the form enters the field again
// after a key it does not act on, so the text is not padded again.
void EditModemInit(Setup& setup, bool resume);

}  // namespace nuv
