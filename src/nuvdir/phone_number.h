#pragma once

#include <string>
#include <string_view>

namespace nuvdir {

// How a leading "+" is written: replaced by an international prefix such
// as "00" or "011", or kept.
struct InternationalPrefix {
    std::string digits = "00";
    bool keepPlus = false;
};

// A number as the dialer can dial it, or why it cannot be one. The dialer
// dials what follows the last blank of an entry, so blanks, dots, slashes
// and parentheses between digits become single '-'; "+44 (0)20" loses its
// "(0)"; a leading "+" becomes the international prefix. Digits, '*', '#'
// and the modem's pause ',' are kept; letters (extensions, vanity numbers)
// and anything else are refused.
struct DialableNumber {
    std::string number;   // empty when refused
    std::string refusal;  // why, when refused
};
DialableNumber MakeDialable(std::string_view written, const InternationalPrefix& international);

}  // namespace nuvdir
