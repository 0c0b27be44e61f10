#pragma once

#include <cstdint>
#include <string_view>

#include "dialer/browse_commands.h"

namespace nuv {

// Whether an entry's initials (its first four characters, blanks included)
// are the 4-character key. With matchCase 0 the entry is compared in upper
// case; the key is taken as it is (it was folded while it was typed).
bool InitialsMatch(std::string_view entry, std::string_view key, int16_t matchCase);

// Whether the pattern occurs in the entry from its seventh character on (the
// initials are never searched). With matchCase 0 the entry is searched in
// upper case; the pattern is taken as it is.
bool TextMatch(std::string_view entry, std::string_view pattern, int16_t matchCase);

}  // namespace nuv
