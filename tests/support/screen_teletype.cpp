/*
 * Writes bytes straight into text memory. The cursor is taken from the BIOS data area when a call
 * starts and stored there when it ends, so the next call goes on from that place.
 */
#include "support/screen_teletype.h"

#include "pc/bios/bios_data_area.h"

namespace nuvtest {

void ScreenTeletype::write(std::string_view bytes) {
    pc::Memory& mem = m_.memory();
    int columns = mem.read16(pc::bda::linear(pc::bda::kColumns));
    int rows = mem.read8(pc::bda::linear(pc::bda::kRowsMinusOne)) + 1;
    uint8_t page = mem.read8(pc::bda::linear(pc::bda::kActivePage)) & 7;
    uint32_t cursorAt =
        pc::bda::linear(static_cast<uint16_t>(pc::bda::kCursorPositions + page * 2));
    uint32_t base = (static_cast<uint32_t>(m_.display().textSegment()) << 4) +
                    mem.read16(pc::bda::linear(pc::bda::kPageOffset));
    int column = mem.read8(cursorAt);
    int row = mem.read8(cursorAt + 1);
    // A cell is two bytes, character then attribute: with 80 columns, row 1, column 2 lies 164
    // bytes after base.
    auto cell = [&](int r, int c) { return base + static_cast<uint32_t>((r * columns + c) * 2); };
    auto newLine = [&] {
        if (++row < rows) return;
        row = rows - 1;
        for (int r = 1; r < rows; ++r)
            for (int c = 0; c < columns; ++c) mem.write16(cell(r - 1, c), mem.read16(cell(r, c)));
        // The new bottom row gets blanks with attribute 07h.
        for (int c = 0; c < columns; ++c) mem.write16(cell(rows - 1, c), 0x0720);
    };
    for (char ch : bytes) {
        switch (ch) {
            case '\r':
                column = 0;
                break;
            case '\n':
                newLine();
                break;
            case '\b':
                if (column > 0) --column;
                break;
            case '\a':
                break;
            default:
                mem.write8(cell(row, column), static_cast<uint8_t>(ch));
                // The wrap comes as soon as the last column is filled, so a full row followed by
                // CR LF moves down two rows.
                if (++column == columns) {
                    column = 0;
                    newLine();
                }
                break;
        }
    }
    mem.write8(cursorAt, static_cast<uint8_t>(column));
    mem.write8(cursorAt + 1, static_cast<uint8_t>(row));
}

}  // namespace nuvtest
