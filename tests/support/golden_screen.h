#pragma once

// Screens as tests write them down: the characters of a row range as UTF-8
// lines, and their attributes as letters of a legend, so that a test
// compares whole rows with the screen as it should be and a failure shows
// the rows that differ.
//
//   EXPECT_EQ(nuvtest::ScreenBlock(rig.screen(), 15, 25, legend), R"(
//   ...eleven rows of characters...
//
//   ...eleven rows of attribute letters...)");

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/text_screen.h"

namespace nuvtest {

// Letters that stand for attributes in an attribute block; attributes not
// in the legend show as "?".
using AttributeLegend = std::vector<std::pair<char, uint8_t>>;

// Rows first to last (1-based) of the screen, each line its characters as
// UTF-8, lines joined with "\n".
std::string ScreenText(const pc::TextScreen& screen, int first, int last);
std::string ScreenAttributes(const pc::TextScreen& screen, int first, int last,
                             const AttributeLegend& legend);
// Both as one block: a newline, the characters, an empty line, the letters.
std::string ScreenBlock(const pc::TextScreen& screen, int first, int last,
                        const AttributeLegend& legend);

// Lines of code page 437 text as UTF-8, lines joined with "\n".
std::string Utf8Lines(const std::vector<std::string>& lines);

}  // namespace nuvtest
