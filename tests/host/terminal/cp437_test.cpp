/*
 * Checks the conversion between code page 437 bytes and Unicode in both directions, and the two
 * fallbacks for terminals without Unicode: line-drawing letters and plain ASCII.
 */
#include "host/terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace pc {
namespace {

TEST(Cp437, EveryByteHasItsOwnGlyphAndComesBackFromIt) {
    std::set<char32_t> seen;
    // Byte 0 is left out because it shows as a blank, the glyph that belongs to byte 32, and so
    // cannot come back as itself.
    for (int b = 1; b < 256; ++b) {
        char32_t u = Cp437::toUnicode(static_cast<uint8_t>(b));
        EXPECT_TRUE(seen.insert(u).second) << "byte " << b;
        EXPECT_EQ(Cp437::fromUnicode(u), b) << "byte " << b;
    }
    EXPECT_EQ(Cp437::toUnicode(0), U' ');
}

TEST(Cp437, GlyphsTheScreensUse) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    } cases[] = {
        {250, U'\u00B7'}, {249, U'\u2219'}, {254, U'\u25A0'}, {175, U'\u00BB'},  {174, U'\u00AB'},
        {24, U'\u2191'},  {25, U'\u2193'},  {201, U'\u2554'}, {205, U'\u2550'},  {187, U'\u2557'},
        {186, U'\u2551'}, {200, U'\u255A'}, {188, U'\u255D'}, {196, U'\u2500'},  {179, U'\u2502'},
        {218, U'\u250C'}, {217, U'\u2518'}, {219, U'\u2588'}, {177, U'\u2592'},  {1, U'\u263A'},
        {16, U'\u25BA'},  {17, U'\u25C4'},  {127, U'\u2302'}, {0x81, U'\u00FC'}, {0xE1, U'\u00DF'},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp437::toUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, InputFoldsTypographicPunctuationAndRefusesTheRest) {
    EXPECT_EQ(Cp437::fromUnicode(U'\u2019'), '\'');
    EXPECT_EQ(Cp437::fromUnicode(U'\u201C'), '"');
    EXPECT_EQ(Cp437::fromUnicode(U'\u2013'), '-');
    EXPECT_EQ(Cp437::fromUnicode(U'\u00E9'), 0x82);
    EXPECT_FALSE(Cp437::fromUnicode(U'\u20AC').has_value());
    EXPECT_FALSE(Cp437::fromUnicode(U'\U0001F600').has_value());
}

TEST(Cp437, WithoutUnicodeLinesUseTheLineSetAndEverythingHasAnAsciiStandIn) {
    // The letters are those of the terminal's line-drawing set, which has single lines only, so
    // the double corner 0xC9 becomes the single corner l. 0 means the byte is no line.
    EXPECT_EQ(Cp437::lineDrawing(0xC9), 'l');
    EXPECT_EQ(Cp437::lineDrawing(0xCD), 'q');
    EXPECT_EQ(Cp437::lineDrawing(0xBA), 'x');
    EXPECT_EQ(Cp437::lineDrawing(0xD9), 'j');
    EXPECT_EQ(Cp437::lineDrawing('A'), 0);
    for (int b = 0; b < 256; ++b) {
        char c = Cp437::ascii(static_cast<uint8_t>(b));
        // Control bytes are included, so none of them can reach the terminal as a command.
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << b;
    }
    EXPECT_EQ(Cp437::ascii(0x82), 'e');
    EXPECT_EQ(Cp437::ascii(0xC4), '-');
    EXPECT_EQ(Cp437::ascii(0xB3), '|');
}

}  // namespace
}  // namespace pc
