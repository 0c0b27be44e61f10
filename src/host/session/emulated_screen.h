#pragma once

#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/plain_text_gate.h"
#include "host/session/row_ring.h"

namespace pc {

// A colour as the hosted program set it: the terminal's default, one of the
// 256 palette entries, or 24-bit RGB.
struct CellColour {
    enum class Kind : uint8_t { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    uint8_t index = 0;
    uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const CellColour&, const CellColour&) = default;
};

struct CellPen {
    CellColour foreground;
    CellColour background;
    bool bold = false;
    bool italic = false;
    bool blink = false;
    bool reverse = false;
    bool strike = false;
    uint8_t underline = 0;  // 0 none, 1 single, 2 double, 3 curly
    friend bool operator==(const CellPen&, const CellPen&) = default;
};

// One character cell: up to three code points (a base and combining marks),
// or the right half of the wide character to its left.
struct ScreenCell {
    static constexpr char32_t kRightHalf = 0xFFFFFFFF;
    char32_t chars[3] = {0, 0, 0};  // 0: never written, shows a blank
    CellPen pen;
    uint8_t width = 1;
    friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

// What a terminal shows after a stream of output: libvterm's parser and
// state layer do the interpreting, the cells are kept here. Scrolling whole
// lines rotates row pointers instead of moving cells, and runs of plain
// ASCII text (PlainTextGate) go into the cells directly, libvterm's cursor
// moved past them, so a program that prints a lot costs little more than
// the parsing. Both the normal and the alternate screen are kept.
class EmulatedScreen {
  public:
    EmulatedScreen(int rows, int columns);
    ~EmulatedScreen();
    EmulatedScreen(const EmulatedScreen&) = delete;
    EmulatedScreen& operator=(const EmulatedScreen&) = delete;

    void write(std::string_view bytes);
    // Whether runs of plain text go into the cells directly (the default)
    // or through libvterm character by character: the screen is the same.
    void setDirectText(bool on) { directText_ = on; }
    // Whether the terminal shown takes left and right margins (DECLRMM,
    // mode 69, as xterm does). One that does not (tmux, GNU screen, VTE)
    // ignores a program's request for them and scrolls whole lines; so
    // does this screen then, or it would hold other cells than the
    // terminal shows.
    void setLeftRightMargins(bool on) { leftRightMargins_ = on; }
    // Keeps the top-left cells; when rows go, the lines above the cursor go
    // first, as a terminal does.
    void resize(int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    const ScreenCell& cell(int row, int column) const { return (*active())[row].at(column); }
    // Sets a cell directly (what another writer put on the terminal).
    void setCell(int row, int column, const ScreenCell& cell);
    int cursorRow() const;
    int cursorColumn() const;
    bool cursorVisible() const { return cursorVisible_; }
    bool cursorBlink() const { return cursorBlink_; }
    int cursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*
    bool alternateScreen() const { return alternate_; }
    const CellPen& pen() const { return pen_; }
    // A character has just filled the cursor's cell in the last column (or
    // reached it, with marks that the library counts as wide): the next one
    // goes to the start of the next line (the terminal's pending wrap, which
    // the library keeps to itself).
    bool pendingWrap() const { return pendingWrap_; }

    // Rows changed since the last call, one flag per row.
    std::vector<uint8_t> takeChangedRows();
    void markAllChanged();

    // The bytes that paint rows [first, last) of the screen as they are,
    // with absolute cursor addressing; they end with the pen reset.
    std::string paintRows(int first, int last) const;

    // The SGR sequence that selects a pen from the default one.
    static std::string sgrFor(const CellPen& pen);

  private:
    // A row's cells. A row that scrolls in (or is cleared whole) is not
    // filled with its blank: the cells it holds are only counted as blank
    // (all of them, or as far as it was written since it was last cleared
    // with that blank), and become so for real once something else than
    // text written on from the first of them is put into the row, or they
    // are read as they are. A line of text written into a row that held
    // one then costs no more than its characters, whatever the colours.
    class Row {
      public:
        Row() = default;
        explicit Row(int columns) : cells_(static_cast<size_t>(columns)) {}
        int size() const { return static_cast<int>(cells_.size()); }
        const ScreenCell& at(int c) const {
            return c >= staleFrom_ && c < staleTo_ ? blank_ : cells_[c];
        }
        // Room for cells [from, to), all of which the caller writes.
        ScreenCell* write(int from, int to) {
            to = std::min(to, size());
            if (to > staleFrom_ && from < staleTo_) settleAround(from, to);
            written_ = std::max(written_, to);
            return cells_.data() + from;
        }
        // Every cell blank.
        void clear(const ScreenCell& with);
        // Cells read or moved as they are from here on.
        void settle();
        void resize(int columns);

      private:
        // Cells [from, to), some of them counted as blank, are written.
        void settleAround(int from, int to);

        std::vector<ScreenCell> cells_;
        ScreenCell blank_;  // what the row was last cleared with
        int written_ = 0;   // the cells from here on hold blank_
        // The cells in [staleFrom_, staleTo_) count as blank_, whatever they hold.
        int staleFrom_ = 0;
        int staleTo_ = 0;
    };
    using Grid = RowRing<Row>;

    Grid* active() { return alternate_ ? &alternateGrid_ : &normalGrid_; }
    const Grid* active() const { return alternate_ ? &alternateGrid_ : &normalGrid_; }
    ScreenCell blankCell() const;
    void clearRect(const VTermRect& rect);
    void markRows(int first, int last);
    void lineWidthsMoved();
    void fitToSmallerScreen();
    // Whether a cursor movement that leaves the cursor in place came after
    // the last character of bytes (it ends a pending wrap all the same).
    static bool endsWithCursorMotion(std::string_view bytes);
    // Gives bytes to libvterm, after catching it up with the direct text.
    void writeToVterm(std::string_view bytes);
    void takeSequence(const PlainTextGate::Segment& segment, std::string_view raw);
    // The k-th mode of a mode-setting sequence is one the terminal ignores.
    bool ignoredMode(const PlainTextGate::Sequence& sequence, size_t k) const;
    void writeControls(std::string_view raw, bool cancels);
    void syncPen();
    void syncPenInText();
    // The pen libvterm keeps (less the font, which nothing here shows).
    CellPen vtermPen() const;
    void writePenInParts(const PlainTextGate::Sequence& sequence);
    static std::string withoutBareColour(std::string_view sgr);
    void softReset();
    void catchUpDirectText(bool printLast);
    void wrapAfterRepeat();
    size_t putPlainText(std::string_view text, bool utf8Follows);
    // Whether bytes[at] is there and above ASCII (UTF-8 after a run of text).
    static bool aboveAsciiAt(std::string_view bytes, size_t at) {
        return at < bytes.size() && static_cast<uint8_t>(bytes[at]) >= 0x80;
    }
    // Cells of single width for the characters of text, with pen.
    static void putCharacters(ScreenCell* cells, std::string_view text, const CellPen& pen);
    bool printOne(std::string_view text, size_t& done);
    bool applyPen(std::string_view parameters);
    bool applyPen(const PlainTextGate::PenParameters& parameters);
    void takeTextAndPens(std::string_view bytes, size_t& at, size_t& toVterm);
    bool penHereKeepsCursor() const;
    // libvterm may leave its cursor left of the line (after a C1 control in
    // UTF-8), and put a cursor saved before the screen shrank back below or
    // right of it.
    bool onScreen(const VTermPos& pos) const {
        return static_cast<unsigned>(pos.row) < static_cast<unsigned>(rows_) &&
               static_cast<unsigned>(pos.col) < static_cast<unsigned>(columns_);
    }

    static int onPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user);
    static int onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void* user);
    static int onScrollRect(VTermRect rect, int downward, int rightward, void* user);
    static int onMoveRect(VTermRect dest, VTermRect src, void* user);
    static int onErase(VTermRect rect, int selective, void* user);
    static int onInitPen(void* user);
    static int onSetPenAttr(VTermAttr attr, VTermValue* val, void* user);
    static int onSetTermProp(VTermProp prop, VTermValue* val, void* user);
    static int onResize(int rows, int cols, VTermPos* delta, void* user);
    static int onSetLineInfo(int row, const VTermLineInfo* now, const VTermLineInfo* before,
                             void* user);

    VTerm* vt_ = nullptr;
    VTermState* state_ = nullptr;
    VTermStateCallbacks callbacks_{};
    int rows_;
    int columns_;
    Grid normalGrid_;
    Grid alternateGrid_;
    bool alternate_ = false;
    CellPen pen_;
    bool cursorVisible_ = true;
    bool cursorBlink_ = true;
    int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
    std::vector<uint8_t> changed_;
    int pendingDrop_ = 0;  // rows dropped from the top by a resize in progress
    bool pendingWrap_ = false;
    VTermPos pendingWrapAt_{};  // the character's cell, where the cursor waits
    PlainTextGate gate_;
    // Characters were put into the cells directly on the row of
    // directFrom_ (libvterm's cursor, still there), up to directColumn_;
    // the last of them, with its pen, is for libvterm to print.
    bool directAhead_ = false;
    VTermPos directFrom_{};
    int directColumn_ = 0;
    char directLast_ = 0;
    CellPen directLastPen_;
    bool directRunOpen_ = false;  // nothing came in the stream after that one
    bool directText_ = true;
    bool leftRightMargins_ = true;
    // A line changed its width (or the screen its size) and the cursor has
    // not moved since: a pending wrap may then sit anywhere on the line.
    bool widthsChanged_ = false;
    // The width libvterm gave the last character it printed, which REP
    // repeats: 0 where it had none (a lone combining mark) or none was
    // printed yet, less for a C1 control in UTF-8.
    int lastWidth_ = 0;
    // The pen was changed here and libvterm's own is not yet the same (an
    // SGR libvterm takes meanwhile tells only what it changes: the pen here
    // stays right).
    bool penAhead_ = false;
    // The ESC of a string's end is kept back until what follows it comes
    // (see PlainTextGate::Ending::StringEscape).
    bool stringEscapeHeld_ = false;
    int doubleWidthLines_ = 0;                           // at least as many as there are
    static constexpr std::string_view kCancel = "\x18";  // CAN
};

}  // namespace pc
