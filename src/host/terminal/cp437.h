#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pc {

// Code page 437, the character set of the PC's text display and keyboard,
// against Unicode and against terminals that cannot show Unicode.
class Cp437 {
  public:
    // The glyph the display shows for a byte, as a Unicode code point; the
    // control range shows its pictures (smileys, card suits, arrows), 00h a blank.
    static char32_t toUnicode(uint8_t byte);
    // The byte that stands for a typed character, if the code page has one.
    // Typographic quotes and dashes come in as their plain forms.
    static std::optional<uint8_t> fromUnicode(char32_t codepoint);
    // The DEC special graphics character (the "alternate character set" of
    // terminfo) that draws the glyph, or 0 when there is none: lines and
    // corners (double lines drawn single), shades, arrows and a few symbols.
    static char lineDrawing(uint8_t byte);
    // A plain ASCII stand-in for the glyph.
    static char ascii(uint8_t byte);
};

// The UTF-8 bytes of a code point.
std::string utf8Encode(char32_t codepoint);

}  // namespace pc
