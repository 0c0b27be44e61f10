/*
 * Turns a captured text screen into strings that a test can compare with a literal. Screen cells
 * and lines of program text pass through the same code page 437 to UTF-8 helper, so both spell a
 * character alike. Row ranges are 1-based and inclusive, while the screen's cell accessors count
 * from 0.
 */
#include "support/golden_screen.h"

#include "host/terminal/cp437.h"

namespace nuvtest {

namespace {
std::string Utf8(uint8_t character) {
    return pc::utf8Encode(pc::Cp437::toUnicode(character));
}
}  // namespace

std::string ScreenText(const pc::TextScreen& screen, int first, int last) {
    std::string text;
    for (int row = first; row <= last; ++row) {
        // The break goes in front of every row but the first, so the text never ends in one, and a
        // range with last below first gives an empty string.
        if (row != first) text += '\n';
        for (int column = 0; column < screen.columns; ++column) {
            text += Utf8(screen.character(row - 1, column));
        }
    }
    return text;
}

std::string ScreenAttributes(const pc::TextScreen& screen, int first, int last,
                             const AttributeLegend& legend) {
    std::string text;
    for (int row = first; row <= last; ++row) {
        if (row != first) text += '\n';
        for (int column = 0; column < screen.columns; ++column) {
            char letter = '?';
            // The search runs on after a match: if a legend lists an attribute twice, the later
            // letter wins.
            for (const auto& [name, attribute] : legend) {
                if (attribute == screen.attribute(row - 1, column)) letter = name;
            }
            text += letter;
        }
    }
    return text;
}

std::string ScreenBlock(const pc::TextScreen& screen, int first, int last,
                        const AttributeLegend& legend) {
    return "\n" + ScreenText(screen, first, last) + "\n\n" +
           ScreenAttributes(screen, first, last, legend);
}

std::string Utf8Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        for (char c : line) text += Utf8(static_cast<uint8_t>(c));
    }
    return text;
}

}  // namespace nuvtest
