#pragma once

// What the dialer makes of a number before it dials it: the long-distance
// rule that turns a number in the home area into the local one.

#include <string>
#include <string_view>

namespace nuv {

constexpr int kLocalNumberLength = 8;
constexpr int kLastPrefixPosition = 9;

// A number longer than 8 characters that holds the code ("?" matching any
// character) at one of its positions 1 to 9 keeps what comes before the
// rightmost such occurrence and its last 8 characters; any other number,
// and every number when the code is blank, is unchanged.
std::string ApplyLongDistanceRule(std::string_view number, std::string_view ldistCode);

}  // namespace nuv
