#pragma once

#include <string>
#include <string_view>

namespace nuv {

// Text helpers every program shares. Case changes touch only A to Z and
// a to z: code page 437's other letters keep their case. Blanks and NULs
// are the padding of fixed-width fields.

constexpr char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperCopy(std::string_view text);
std::string LowerCopy(std::string_view text);

constexpr bool IsBlankOrNul(char c) {
    return c == ' ' || c == '\0';
}
// The text without the blanks and NULs at its start and at its end.
std::string_view TrimBlanksAndNuls(std::string_view text);
// The text without the blanks and NULs at its end; its start stays.
std::string_view TrimTrailingBlanksAndNuls(std::string_view text);
// The text without the blanks at its end; NULs stay.
std::string_view TrimTrailingBlanks(std::string_view text);

}  // namespace nuv
