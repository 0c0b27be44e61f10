/*
 * Copies the machine's text screen out of its memory and reads strings from the copy. The BIOS
 * data area gives the size, page and cursor, the display gives the segment. Rows and columns have
 * to be set first, since the cell count and the index arithmetic rest on them.
 */
#include "pc/text_screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"

namespace pc {

std::string TextScreen::text(int row, int column, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i) {
        // With 80 columns, row 2, column 1 gives index 80; a length past the row's end runs on
        // into the next row.
        int index = (row - 1) * columns + (column - 1) + i;
        if (index < 0 || index >= static_cast<int>(cells.size())) break;
        out.push_back(static_cast<char>(cells[index] & 0xFF));
    }
    return out;
}

TextScreen captureScreen(Machine& machine) {
    TextScreen s;
    captureScreen(machine, s);
    return s;
}

void captureScreen(Machine& machine, TextScreen& s) {
    const Memory& mem = machine.memory();
    s.columns = std::max<int>(1, mem.read16(bda::linear(bda::kColumns)));
    s.rows = mem.read8(bda::linear(bda::kRowsMinusOne)) + 1;
    uint8_t page = mem.read8(bda::linear(bda::kActivePage)) & 7;
    // A segment of B800h becomes linear B8000h before the page offset is added.
    uint32_t base = (static_cast<uint32_t>(machine.display().textSegment()) << 4) +
                    mem.read16(bda::linear(bda::kPageOffset));
    s.cells.resize(static_cast<size_t>(s.rows) * s.columns);
    std::span<const uint8_t> raw = mem.raw();
    size_t bytes = s.cells.size() * 2;
    if (std::endian::native == std::endian::little && base + bytes <= Memory::kSize) {
        // Cells are stored as the PC stores them, character byte first.
        std::memcpy(s.cells.data(), raw.data() + base, bytes);
    } else {
        // Slower path for a big-endian host or a screen that crosses the end of memory, where
        // addresses wrap to the start.
        for (size_t i = 0; i < s.cells.size(); ++i) {
            uint32_t at = (base + static_cast<uint32_t>(i) * 2) & (Memory::kSize - 1);
            s.cells[i] = static_cast<uint16_t>(raw[at] | raw[(at + 1) & (Memory::kSize - 1)] << 8);
        }
    }
    // Two bytes a page, column first: page 3 is 6 bytes in.
    uint16_t cursorAt = static_cast<uint16_t>(bda::kCursorPositions + page * 2);
    s.cursorColumn = mem.read8(bda::linear(cursorAt));
    s.cursorRow = mem.read8(bda::linear(cursorAt + 1));
    s.cursorStart = mem.read8(bda::linear(bda::kCursorStartLine));
    s.cursorEnd = mem.read8(bda::linear(bda::kCursorEndLine));
    s.monochrome = machine.display().monochrome();
    s.blink = (mem.read8(bda::linear(bda::kModeControl)) & 0x20) != 0;
}

}  // namespace pc
