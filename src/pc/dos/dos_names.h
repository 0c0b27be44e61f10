#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pc {

// File names as DOS sees them: eight characters, a dot, three characters,
// upper case, from a limited set of characters.
namespace dos_names {

// The name split into its blank-padded 8 + 3 fields, as a directory entry
// stores it; '*' in a pattern fills the rest of its field with '?'.
using Fields = std::array<char, 11>;

// A character DOS allows in a file name (after conversion to upper case).
bool isNameCharacter(unsigned char c);
// Upper case for the letters a to z only.
std::string upper(std::string_view text);
// True when the host name can stand for itself on DOS: 1 to 8 name
// characters, optionally a dot and 1 to 3 more, in either case.
bool fitsEightDotThree(std::string_view name);
// Splits a name or a pattern ("*.DIR", "NUV?.CNF") into its fields; false
// when it cannot be a DOS name.
bool toFields(std::string_view name, Fields& fields);
// DOS matching: '?' in the pattern matches any character, blanks included.
bool matches(const Fields& pattern, const Fields& name);
bool hasWildcards(std::string_view name);

}  // namespace dos_names
}  // namespace pc
