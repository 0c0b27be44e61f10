#pragma once

#include <cstdint>
#include <vector>

#include "host/session/emulated_screen.h"

namespace pc {

class Machine;

// Keeps the machine's text video memory showing what the terminal shows:
// the first columns of each row of an emulated screen, as code page 437
// characters and PC attributes, and the cursor in the BIOS data area. The
// cells beyond the PC screen's size live in the emulated screen alone. A
// terminal shorter than the PC screen shows its bottom rows, as the
// renderer shows them.
class TextMirror {
  public:
    explicit TextMirror(Machine& machine);

    // Copies the rows that changed since the last update, and the cursor.
    void update(EmulatedScreen& screen);
    // Copies every row again (after something else wrote text memory).
    void updateAll(EmulatedScreen& screen);
    // Takes the cells of text memory that differ from what the mirror last
    // put there (what the machine's own code drew) into the screen.
    void adoptMachineCells(EmulatedScreen& screen);
    // Text memory as the mirror would write it for this screen, row by row.
    std::vector<uint16_t> imageOf(const EmulatedScreen& screen) const;

    int rows() const { return rows_; }
    int columns() const { return columns_; }

    static uint16_t textCellFor(const ScreenCell& cell);
    static ScreenCell screenCellFor(uint16_t textCell);
    static uint8_t attributeFor(const CellPen& pen);
    // The PC row of a terminal row.
    int pcRowOf(const EmulatedScreen& screen, int terminalRow) const {
        return terminalRow + offset(screen);
    }

  private:
    uint32_t cellAddress(int row, int column) const;
    // The PC row shown on the terminal's top row.
    int offset(const EmulatedScreen& screen) const;
    void writeCursor(const EmulatedScreen& screen);

    Machine& machine_;
    int rows_;
    int columns_;
    std::vector<uint16_t> shadow_;  // what the mirror last wrote
};

}  // namespace pc
