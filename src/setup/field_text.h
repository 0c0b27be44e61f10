#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nuv {

// Small text rules of the form's fields, beside those of console/text.h.

// Blanks and NULs only (or nothing).
bool IsBlankText(std::string_view text);
// Padded with blanks on the right to width; a longer text stays as it is.
std::string PadRight(std::string text, std::size_t width);

}  // namespace nuv
