/*
 * Tests field text for blankness, and pads text to a width in a copy taken by value.
 */
#include "setup/field_text.h"

#include "console/text.h"

namespace nuv {
bool IsBlankText(std::string_view text) {
    for (char c : text) {
        if (!IsBlankOrNul(c)) return false;
    }
    return true;
}

std::string PadRight(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

}  // namespace nuv
