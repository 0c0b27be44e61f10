#pragma once

#include <string>

namespace nuv {

// Writes value mod 100 as two decimal digits at text[at].
inline void PutTwoDigits(std::string& text, size_t at, int value) {
    value %= 100;
    text[at] = static_cast<char>('0' + value / 10);
    text[at + 1] = static_cast<char>('0' + value % 10);
}

}  // namespace nuv
