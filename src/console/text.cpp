/*
 * Makes case-changed copies of text and trims padding; the trims return views into the caller's
 * characters, so a result is valid only as long as those are.
 */
#include "console/text.h"

namespace nuv {

std::string UpperCopy(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = UpperAscii(c);
    return upper;
}

std::string LowerCopy(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = LowerAscii(c);
    return lower;
}

// The start is trimmed here and the end by TrimTrailingBlanksAndNuls; text that is all padding
// comes out empty.
std::string_view TrimBlanksAndNuls(std::string_view text) {
    while (!text.empty() && IsBlankOrNul(text.front())) text.remove_prefix(1);
    return TrimTrailingBlanksAndNuls(text);
}

std::string_view TrimTrailingBlanksAndNuls(std::string_view text) {
    while (!text.empty() && IsBlankOrNul(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace nuv
