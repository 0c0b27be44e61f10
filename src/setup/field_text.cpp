#include "setup/field_text.h"

namespace nuv {
namespace {
bool blankOrNul(char c) {
    return c == ' ' || c == '\0';
}
}  // namespace

std::string TrimBlanksAndNuls(std::string_view text) {
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && blankOrNul(text[first])) ++first;
    while (end > first && blankOrNul(text[end - 1])) --end;
    return std::string(text.substr(first, end - first));
}

bool IsBlankText(std::string_view text) {
    for (char c : text) {
        if (!blankOrNul(c)) return false;
    }
    return true;
}

std::string PadRight(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

}  // namespace nuv
