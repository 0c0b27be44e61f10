#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pc/far_ptr.h"
#include "pc/machine.h"

namespace nuv {

// Adapter codes reported by DetectDisplay.
namespace display_type {
constexpr int kUnknown = 0;
constexpr int kMonochrome = 1;
constexpr int kHercules = 2;
constexpr int kCga = 3;
constexpr int kEgaMono = 4;
constexpr int kEgaColor = 5;
constexpr int kVgaMonoPort = 6;
constexpr int kVgaColor = 7;
constexpr int kMcgaMono = 8;
constexpr int kMcgaColor = 9;
constexpr int kEgaColorSwitches = 10;
constexpr int kVgaMonoOnColorPort = 11;
}  // namespace display_type

// What VideoModeInfo reports.
struct VideoModeState {
    int mode = 0;
    int activePage = 0;
    int pageSize = 0;  // bytes per display page
    int rows = 25;
    int columns = 80;
};

// Cursor scan lines; bit 5 of the start line hides the cursor.
struct CursorShape {
    int start = 0;
    int end = 0;
};

// Direct text-screen output for one loaded program copy: the adapter found
// by DetectDisplay, its text segment and the CGA retrace port live here.
// Rows and columns are 1-based; a page of -1 is the page active at the call.
// Save buffers hold 16-bit cells, character in the low byte, row by row.
class Screen {
  public:
    explicit Screen(pc::Machine& machine) : m_(machine) {}
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    pc::Machine& machine() { return m_; }

    // Detection runs once; later calls return the stored code.
    int DetectDisplay();
    int displayType() const { return displayType_; }       // 0 until detected
    uint16_t textSegment() const { return textSegment_; }  // 0 until detected
    uint16_t retracePort() const { return retracePort_; }  // 0: no retrace waiting

    // Writes text from (row, column) of page 0 as one run that continues on
    // the next row past the last column. Attribute 255 writes characters only.
    void PrintAt(std::string_view text, int row, int column, int attribute);
    void PaintBox(int top, int left, int bottom, int right, int attribute, int page);
    // The buffer needs (bottom - top + 1) * (right - left + 1) cells.
    void SaveBox(int top, int left, int bottom, int right, std::span<uint16_t> buffer, int page);
    void RestoreBox(int top, int left, int bottom, int right, std::span<const uint16_t> buffer,
                    int page);

    VideoModeState VideoModeInfo();
    int CursorRow();
    int CursorColumn();
    void LocateCursor(int row, int column);
    CursorShape GetCursorShape();
    void SetCursorShape(int start, int end);
    void CursorOff();
    void CursorOn();

    // --- Cell primitives (snow-free on a CGA), shared with the line editor
    // and the list picker. Addresses are in video memory; runs of length 0
    // do nothing.
    // Start of a display page (-1: the active page); detects the display first.
    pc::FarPtr pageStart(int page);
    // The cell at (row, column) of a page, with the current mode's columns.
    pc::FarPtr cellAddress(int page, int row, int column);
    uint8_t readByte(pc::FarPtr at);
    uint16_t readCell(pc::FarPtr at);
    void writeByte(pc::FarPtr at, uint8_t value);
    void writeCell(pc::FarPtr at, uint16_t cell);
    // Characters with one attribute.
    void writeText(pc::FarPtr at, std::string_view text, uint8_t attribute);
    // Characters only, the attributes on screen stay.
    void writeCharacters(pc::FarPtr at, std::string_view text);
    // Attribute bytes only.
    void writeAttributes(pc::FarPtr at, int count, uint8_t attribute);
    // Copies count cells within video memory; overlapping runs are safe.
    void copyCells(pc::FarPtr from, pc::FarPtr to, int count);
    void readCells(pc::FarPtr from, std::span<uint16_t> cells);
    void writeCells(pc::FarPtr to, std::span<const uint16_t> cells);
    void fillCells(pc::FarPtr at, int count, uint16_t cell);

  private:
    void ensureDetected();
    int currentColumns();
    // Waits for the start of a horizontal retrace with interrupts off; the
    // caller transfers one cell and calls endTransfer.
    void beginTransfer();
    void endTransfer();
    bool movesAsBlock(pc::FarPtr at, size_t cells) const;
    void readBlock(pc::FarPtr from, std::span<uint16_t> cells);
    void writeBlock(pc::FarPtr to, std::span<const uint16_t> cells);

    pc::Machine& m_;
    uint16_t textSegment_ = 0;
    uint16_t retracePort_ = 0;
    int displayType_ = display_type::kUnknown;
    bool interruptsWereOn_ = true;
};

}  // namespace nuv
