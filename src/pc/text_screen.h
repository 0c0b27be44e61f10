#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

class Machine;

// A copy of what the display shows: the active page of text video memory in
// the current mode's rows and columns, and the hardware cursor.
struct TextScreen {
    int rows = 25;
    int columns = 80;
    std::vector<uint16_t> cells;  // character in the low byte, attribute in the high byte
    int cursorRow = 0;            // 0-based
    int cursorColumn = 0;
    uint8_t cursorStart = 6;  // scan lines; bit 5 of the start line hides the cursor
    uint8_t cursorEnd = 7;
    bool monochrome = false;  // the display cannot show colour
    bool blink = true;        // attribute bit 7 blinks (else bright background)

    uint16_t cell(int row, int column) const { return cells[row * columns + column]; }
    uint8_t character(int row, int column) const { return static_cast<uint8_t>(cell(row, column)); }
    uint8_t attribute(int row, int column) const {
        return static_cast<uint8_t>(cell(row, column) >> 8);
    }
    bool cursorHidden() const { return (cursorStart & 0x20) != 0; }

    // 1-based row and column, as the system's screen routines count.
    std::string text(int row, int column, int length) const;
    std::string rowText(int row) const { return text(row, 1, columns); }
};

// Reads the display state of a machine without touching it as the CPU would
// (no interrupts are delivered, nothing is counted as a poll).
TextScreen captureScreen(Machine& machine);
// The same into `screen`, whose storage is used again.
void captureScreen(Machine& machine, TextScreen& screen);

}  // namespace pc
