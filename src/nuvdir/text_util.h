#pragma once

// Small ASCII text helpers for the address-book readers and writers.

#include <string>
#include <string_view>
#include <vector>

namespace nuvdir {

// Without leading and trailing blanks, tabs and line ends.
std::string Trim(std::string_view text);
// A to Z and a to z folded; other bytes (UTF-8 included) kept.
std::string Upper(std::string_view text);
std::string Lower(std::string_view text);
std::vector<std::string> SplitOn(std::string_view text, char separator);
bool IsHexDigit(char c);
int HexValue(char c);

}  // namespace nuvdir
