/*
 * Converts between emulated terminal cells and the 16-bit character and attribute words of PC text
 * memory, in both directions. shadow_ holds the word last written to or taken from each PC cell,
 * so update writes only cells whose word has altered, and adoptMachineCells takes back only cells
 * that something else has drawn since. Both place rows through offset, which sets a shorter
 * terminal at the bottom of the PC screen, so a cell has the same address either way.
 */
#include "host/session/text_mirror.h"

#include <algorithm>
#include <array>

#include "host/terminal/cp437.h"
#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"

namespace pc {

namespace {

// ANSI colour numbers (red is 1, blue is 4) in the PC's order (blue is 1, red is 4).
constexpr std::array<uint8_t, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};
// Translating swaps bits 0 and 2, which undoes itself, so both directions have the same table.
constexpr std::array<uint8_t, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The nearest of the sixteen PC colours to an RGB colour.
uint8_t pcColourOf(uint8_t red, uint8_t green, uint8_t blue) {
    // Each channel at 60h or above sets its bit, and the brightest channel alone decides
    // intensity: 55h, 55h, FFh gives blue (1), then 9.
    auto on = [](uint8_t v) { return v >= 0x60; };
    uint8_t colour =
        static_cast<uint8_t>((on(blue) ? 1 : 0) | (on(green) ? 2 : 0) | (on(red) ? 4 : 0));
    uint8_t brightest = std::max({red, green, blue});
    if (brightest >= 0xD0) colour |= 8;
    if (colour == 0 && brightest >= 0x40) colour = 8;  // dark grey
    return colour;
}

// -1 for the terminal's default colour.
int pcColourOf(const CellColour& c) {
    switch (c.kind) {
        case CellColour::Kind::Default:
            return -1;
        case CellColour::Kind::Indexed:
            // Bit 3 means bright in both numberings, so only the low three bits are translated:
            // index 9 gives 4 | 8 = 12.
            if (c.index < 16) return kAnsiToPc[c.index & 7] | (c.index & 8);
            if (c.index < 232) {
                // The 6x6x6 cube: index 208 is i = 192, so its steps are 5, 2, 0 and its levels
                // 255, 135, 0, which become 14.
                int i = c.index - 16;
                auto level = [](int v) { return static_cast<uint8_t>(v == 0 ? 0 : 55 + v * 40); };
                return pcColourOf(level(i / 36), level((i / 6) % 6), level(i % 6));
            } else {
                auto grey = static_cast<uint8_t>(8 + (c.index - 232) * 10);
                return pcColourOf(grey, grey, grey);
            }
        case CellColour::Kind::Rgb:
            return pcColourOf(c.red, c.green, c.blue);
    }
    return -1;
}

}  // namespace

// rows_ and columns_ are declared before shadow_, so they are already set when its size is worked
// out.
TextMirror::TextMirror(Machine& machine)
    : machine_(machine),
      rows_(machine.config().rows),
      columns_(machine.config().columns),
      shadow_(static_cast<size_t>(rows_) * columns_, 0xFFFF) {}

uint8_t TextMirror::attributeFor(const CellPen& pen) {
    int fg = pcColourOf(pen.foreground);
    int bg = pcColourOf(pen.background);
    if (fg < 0) fg = 7;
    if (bg < 0) bg = 0;
    // Bold comes before reverse, so its brightness moves with the colour and is then masked off:
    // bold reversed default text gives 70h. The background has three bits because bit 7 is blink.
    if (pen.bold && fg < 8) fg |= 8;
    if (pen.reverse) std::swap(fg, bg);
    uint8_t attribute = static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4));
    if (pen.blink) attribute |= 0x80;
    return attribute;
}

uint16_t TextMirror::textCellFor(const ScreenCell& cell) {
    uint8_t ch = ' ';
    char32_t c = cell.chars[0];
    if (c != 0 && c != ScreenCell::kRightHalf && c != U' ') {
        ch = Cp437::fromUnicode(c).value_or(static_cast<uint8_t>('?'));
    }
    return static_cast<uint16_t>(ch | (attributeFor(cell.pen) << 8));
}

// Brightness comes back as a colour index from 8 to 15, not as bold: attribute 1Eh gives
// foreground 11 on background 4.
ScreenCell TextMirror::screenCellFor(uint16_t textCell) {
    ScreenCell cell;
    auto ch = static_cast<uint8_t>(textCell);
    cell.chars[0] = ch == 0 ? U' ' : Cp437::toUnicode(ch);
    auto attribute = static_cast<uint8_t>(textCell >> 8);
    cell.pen.foreground = {CellColour::Kind::Indexed,
                           static_cast<uint8_t>(kPcToAnsi[attribute & 7] | (attribute & 8))};
    cell.pen.background = {CellColour::Kind::Indexed, kPcToAnsi[(attribute >> 4) & 7]};
    cell.pen.blink = (attribute & 0x80) != 0;
    return cell;
}

uint32_t TextMirror::cellAddress(int row, int column) const {
    return (static_cast<uint32_t>(machine_.display().textSegment()) << 4) +
           static_cast<uint32_t>((row * columns_ + column) * 2);
}

// A 20-row terminal on a 25-row PC screen gives 5; a taller terminal gives 0, so its first rows
// are the ones mirrored.
int TextMirror::offset(const EmulatedScreen& screen) const {
    return std::max(0, rows_ - screen.rows());
}

void TextMirror::writeCursor(const EmulatedScreen& screen) {
    Memory& mem = machine_.memory();
    // The terminal may be larger than the PC screen, so the cursor is held at the last row and
    // column.
    int row = std::min(screen.cursorRow() + offset(screen), rows_ - 1);
    int column = std::min(screen.cursorColumn(), columns_ - 1);
    mem.write8(bda::linear(bda::kCursorPositions), static_cast<uint8_t>(column));
    mem.write8(bda::linear(bda::kCursorPositions + 1), static_cast<uint8_t>(row));
}

void TextMirror::update(EmulatedScreen& screen) {
    std::vector<uint8_t> changed = screen.takeChangedRows();
    Memory& mem = machine_.memory();
    int top = offset(screen);
    int rows = std::min(rows_ - top, screen.rows());
    int columns = std::min(columns_, screen.columns());
    for (int r = 0; r < rows; ++r) {
        if (!changed[r]) continue;
        for (int c = 0; c < columns_; ++c) {
            // PC columns beyond a narrower terminal are filled with 0720h, a space in attribute
            // 07h.
            uint16_t cell = c < columns ? textCellFor(screen.cell(r, c)) : 0x0720;
            size_t i = static_cast<size_t>(r + top) * columns_ + c;
            if (shadow_[i] == cell) continue;
            shadow_[i] = cell;
            mem.write16(cellAddress(r + top, c), cell);
        }
    }
    // Top rows the terminal does not have (it is shorter than the PC screen) stay blank.
    for (int r = 0; r < top; ++r) {
        for (int c = 0; c < columns_; ++c) {
            size_t i = static_cast<size_t>(r) * columns_ + c;
            if (shadow_[i] == 0x0720) continue;
            shadow_[i] = 0x0720;
            mem.write16(cellAddress(r, c), 0x0720);
        }
    }
    writeCursor(screen);
}

void TextMirror::updateAll(EmulatedScreen& screen) {
    // Both steps are needed: update passes over rows that are not marked, and within a marked row
    // it passes over cells equal to shadow_.
    std::fill(shadow_.begin(), shadow_.end(), 0xFFFF);
    screen.markAllChanged();
    update(screen);
}

void TextMirror::adoptMachineCells(EmulatedScreen& screen) {
    const Memory& mem = machine_.memory();
    int top = offset(screen);
    int rows = std::min(rows_ - top, screen.rows());
    int columns = std::min(columns_, screen.columns());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            uint16_t cell = mem.read16(cellAddress(r + top, c));
            size_t i = static_cast<size_t>(r + top) * columns_ + c;
            if (shadow_[i] == cell) continue;
            screen.setCell(r, c, screenCellFor(cell));
            // Recording the word as read keeps it from being adopted twice. Character 0 becomes a
            // space on the screen, so a later update of that row writes 20h in its place.
            shadow_[i] = cell;
        }
    }
}

std::vector<uint16_t> TextMirror::imageOf(const EmulatedScreen& screen) const {
    std::vector<uint16_t> image(static_cast<size_t>(rows_) * columns_, 0x0720);
    int rows = std::min(rows_, screen.rows());
    int columns = std::min(columns_, screen.columns());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            image[static_cast<size_t>(r) * columns_ + c] = textCellFor(screen.cell(r, c));
    }
    return image;
}

}  // namespace pc
