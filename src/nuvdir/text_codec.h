#pragma once

// Text between the address books' Unicode and the directory's code page 437.

#include <optional>
#include <string>
#include <string_view>

namespace nuvdir {

bool IsUtf8(std::string_view bytes);

// The bytes without a leading UTF-8 byte-order mark.
std::string_view WithoutBom(std::string_view bytes);

// Text in the named character set ("ISO-8859-1", "windows-1252", "UTF-16")
// as UTF-8, through iconv; nullopt when the set is unknown or the bytes are
// not valid in it.
std::optional<std::string> ToUtf8(std::string_view bytes, const std::string& charset);

// UTF-8 text in code page 437. What the code page holds is kept as it is;
// anything else is transliterated by iconv (ł to l, € to EUR) or becomes
// '?'; combining accents are dropped; control characters become blanks.
struct Cp437Text {
    std::string bytes;
    bool transliterated = false;  // something was not kept as it was
};
Cp437Text ToCp437(std::string_view utf8);

// Code page 437 text as UTF-8, each byte as the display shows it (NUL as a
// blank).
std::string Cp437ToUtf8(std::string_view cp437);

// The code points of UTF-8 text; invalid bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace nuvdir
