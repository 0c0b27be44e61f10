/*
 * Tries the code from the rightmost allowed start leftwards and joins what precedes the first
 * match to the number's last 8 characters.
 */
#include "entries/long_distance.h"

#include <algorithm>

#include "entries/entry_format.h"

namespace nuv {
namespace {

bool MatchesAt(std::string_view number, size_t at, std::string_view code) {
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] != '?' && code[i] != number[at + i]) return false;
    }
    return true;
}

}  // namespace

std::string ApplyLongDistanceRule(std::string_view number, std::string_view ldistCode) {
    if (number.size() <= kLocalNumberLength || IsBlank(ldistCode)) return std::string(number);
    if (ldistCode.size() > number.size()) return std::string(number);
    // The second bound keeps the whole code inside the number.
    size_t lastStart = std::min<size_t>(kLastPrefixPosition - 1, number.size() - ldistCode.size());
    for (size_t at = lastStart + 1; at-- > 0;) {
        if (MatchesAt(number, at, ldistCode)) {
            // With code "1-305-", "1-305-555-1234" matches at 0 and becomes "555-1234".
            std::string result(number.substr(0, at));
            result += number.substr(number.size() - kLocalNumberLength);
            return result;
        }
    }
    return std::string(number);
}

}  // namespace nuv
