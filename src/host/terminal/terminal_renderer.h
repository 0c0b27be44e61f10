#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/scroll_hunks.h"
#include "host/terminal/terminal_capabilities.h"
#include "pc/text_screen.h"

namespace pc {

// Turns copies of the PC text screen into the bytes that make a terminal
// show them. It remembers what the terminal shows, so a frame carries only
// the cells that changed, with as few colour changes as it can manage.
// Where the terminal can, rows that moved are scrolled rather than drawn
// again, blank runs are erased and runs of one character repeated.
// The PC screen is drawn from the terminal's top-left corner; a larger
// terminal stays blank around it. A narrower terminal shows the left columns
// and a shorter one the bottom rows, where the programs draw their windows.
class TerminalRenderer {
  public:
    TerminalRenderer(TerminalCapabilities capabilities, int terminalRows, int terminalColumns);

    // The terminal's new size; the next frame repaints everything.
    void resize(int terminalRows, int terminalColumns);
    // Forgets what the terminal shows (its cursor too), so the next frame
    // repaints everything.
    void invalidate() { repaint_ = true; }
    // The bytes that take the terminal from the last frame to this one;
    // empty when nothing changed.
    std::string frame(const TextScreen& screen);
    // Takes it that the terminal shows this screen already (something else
    // drew it), so that the next frame carries only what differs from it.
    // Pen, character set and cursor are taken as unknown.
    void adopt(const TextScreen& screen);
    // The bytes that clear the terminal and show plain text, a line a row
    // from the top; the next frame repaints everything.
    std::string notice(const std::vector<std::string>& lines);

    const TerminalCapabilities& capabilities() const { return caps_; }
    int terminalRows() const { return rows_; }
    int terminalColumns() const { return columns_; }

  private:
    // Colours in the terminal's ANSI order; -1 for the terminal's default.
    struct Pen {
        int8_t foreground = -1;
        int8_t background = -1;
        bool bold = false;
        bool blink = false;
        bool underline = false;
        bool reverse = false;
        bool hidden = false;  // monochrome attributes that show nothing
        friend bool operator==(const Pen&, const Pen&) = default;
    };
    struct Glyph {
        std::string bytes;
        bool lineDrawing = false;
    };
    enum class Shape : uint8_t { Unknown, Block, Underline };
    enum class Tri : uint8_t { Unknown, Off, On };

    void buildGlyphs();
    void buildPens(bool monochrome, bool blink);
    void setPen(const Pen& pen, std::string& out);
    void setLineDrawing(bool on, std::string& out);
    // The screen row shown on the terminal's top row.
    int firstShownRow(const TextScreen& screen) const;
    // A way of moving the cursor from where it is, and its cost in bytes.
    struct Motion {
        enum class Kind : uint8_t { Stay, Address, Rewrite, Relative };
        enum class Across : uint8_t { Stay, Return, Column, Right, ReturnRight, Left };
        Kind kind = Kind::Address;
        Across across = Across::Stay;
        int lines = 0;  // down when positive, up when negative, before going across
        size_t cost = 0;
    };
    // Row and column on the terminal.
    void moveTo(const TextScreen& screen, int row, int column, std::string& out);
    Motion cheapestMotion(const TextScreen& screen, int row, int column) const;
    // The length of addressing the cell (cup), measured once.
    size_t addressCost(int row, int column) const;
    void measureMotions();
    // The cells that differ from what the terminal shows, as runs of a row.
    struct Segment {
        int row, first, last;
        // What starting on it needs whatever the cursor, pen and character
        // set: the key of its first cell's pen, whether that cell is in the
        // line-drawing set, and the cost of addressing it.
        uint32_t startPen = 0;
        bool startDrawsLine = false;
        uint8_t startAddress = 0;
    };
    Segment segmentAt(const TextScreen& screen, int row, int first, int last) const;
    void drawSegment(const TextScreen& screen, const Segment& segment, std::string& out);
    // What starting on a segment costs from where the cursor and pen are.
    // Which segment to draw next: the one whose start costs least to reach
    // from where the cursor, pen and character set are, with about what a
    // change of pen or character set costs.
    size_t cheapestStart(const TextScreen& screen, const std::vector<Segment>& segments) const;
    static constexpr size_t kPenChange = 8, kCharsetChange = 3;
    // Equal pens have equal keys.
    static uint32_t penKey(const Pen& pen);
    // The cell shows in the line-drawing character set.
    bool drawsLine(uint16_t cell) const;
    void putCell(uint16_t cell, std::string& out);
    const Glyph& glyphOf(uint16_t cell) const;
    // Draws the cells that differ from what the terminal shows; stops
    // early, with cells left undrawn, once `out` holds `limit` bytes.
    void drawCells(const TextScreen& screen, std::string& out, size_t limit = SIZE_MAX);
    // Erases or repeats the run of `cell` from `column` to `last` when that is
    // cheaper than writing it; false when the run is left to be written. A
    // repeat may stop short, and says so in `last`.
    bool eraseRun(const TextScreen& screen, int row, int column, int last, bool reachesEnd,
                  uint16_t cell, std::string& out);
    bool repeatRun(const TextScreen& screen, int row, int column, int& last, uint16_t cell,
                   std::string& out);
    // The blank cell an erase would leave under `cell`'s pen, if erasing shows it.
    bool erasable(uint16_t cell) const;
    // The cell the terminal's screen is cleared to on a repaint.
    uint32_t repaintFill(const TextScreen& screen) const;
    // The erasable blank most of terminal rows fromRow..toRow-1 show; kCleared for none.
    uint32_t commonestBlank(const TextScreen& screen, int fromRow, int toRow) const;
    // Scrolls a region and records how the rows moved.
    void scroll(const TextScreen& screen, const ScrollHunk& hunk, std::string& out);
    bool canScroll() const;
    // No more bytes than drawCells would send from here, with each run of
    // changes reached for `perMotion` bytes (1 for a true floor).
    size_t cellBytesFloor(const TextScreen& screen, size_t perMotion = 1) const;
    // Takes what the terminal is to show once this frame is drawn into want_.
    void takeWanted(const TextScreen& screen);
    // The frame's cells, scrolling first where that saves bytes.
    void drawFrame(const TextScreen& screen, std::string& out);

    // What the terminal shows on rows top.. and where its cursor, pen and
    // character set are: taken before trying a way of drawing a frame, put
    // back after. Only the rows a frame may change are kept.
    struct State {
        int top = 0;
        std::vector<uint32_t> shown;
        Pen pen;
        bool penKnown;
        Tri lineDrawing;
        int cursorRow, cursorColumn;
    };
    void save(State& into, int top, int bottom) const;
    void restore(const State& state);
    void placeCursor(const TextScreen& screen, std::string& out);

    // Lines up or down that relative motions are weighed for.
    static constexpr int kMostRelativeLines = 3;
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;  // never equals a cell
    static constexpr uint32_t kCleared = 0xFFFF0000u;

    TerminalCapabilities caps_;
    int rows_;
    int columns_;
    std::vector<uint32_t> shown_;
    std::vector<uint32_t> want_;
    // Kept from frame to frame so that drawing one allocates little.
    std::vector<Segment> segments_;
    State trialStart_{}, trialBest_{};
    // Lengths of the cursor motions that take parameters, by row and column
    // (0: an address not yet measured).
    mutable std::vector<uint8_t> addressCost_;
    std::vector<uint8_t> columnCost_, rightCost_;
    std::array<Glyph, 256> glyphs_;
    std::array<bool, 256> glyphsDrawLines_{};
    std::array<bool, 256> glyphsBlank_{};  // a plain space
    std::array<bool, 256> pensErase_{};    // an erase in the pen shows its blank
    std::array<Pen, 256> pens_{};
    std::array<uint32_t, 256> penKeys_{};
    bool pensMonochrome_ = false;
    bool pensBlink_ = true;
    bool pensBuilt_ = false;
    bool repaint_ = true;
    int screenRows_ = 0;
    int screenColumns_ = 0;
    bool resetClearsLineDrawing_ = false;

    Pen pen_{};
    bool penKnown_ = false;
    Tri lineDrawing_ = Tri::Unknown;
    int cursorRow_ = -1;  // -1: not known
    int cursorColumn_ = -1;
    Tri cursorVisible_ = Tri::Unknown;
    Shape cursorShape_ = Shape::Unknown;
};

}  // namespace pc
