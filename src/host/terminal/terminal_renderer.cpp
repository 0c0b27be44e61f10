#include "host/terminal/terminal_renderer.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/terminal/cp437.h"

namespace pc {

namespace {

// PC colour numbers (blue is 1, red is 4) in the ANSI order (red is 1, blue is 4).
constexpr std::array<int8_t, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The parameters of a plain SGR sequence "ESC [ params m", if it is one.
bool sgrParameters(std::string_view seq, std::string_view& params) {
    if (seq.size() < 3 || seq[0] != '\x1b' || seq[1] != '[' || seq.back() != 'm') return false;
    std::string_view inner = seq.substr(2, seq.size() - 3);
    for (char c : inner) {
        if (!(c >= '0' && c <= '9') && c != ';') return false;
    }
    params = inner;
    return true;
}

// Appends SGR sequences, running consecutive plain ones together into one.
class SgrWriter {
  public:
    explicit SgrWriter(std::string& out) : out_(out) {}
    ~SgrWriter() { flush(); }
    void add(std::string_view seq) {
        if (seq.empty()) return;
        std::string_view params;
        if (sgrParameters(seq, params)) {
            if (!pending_.empty()) pending_.push_back(';');
            pending_.append(params.empty() ? std::string_view("0") : params);
            ++count_;
            return;
        }
        // A reset with a prefix (xterm's "ESC ( B ESC [ m"): keep the prefix, merge the rest.
        size_t csi = seq.rfind("\x1b[");
        if (csi != std::string_view::npos && csi > 0 && sgrParameters(seq.substr(csi), params)) {
            flush();
            out_.append(seq.substr(0, csi));
            add(seq.substr(csi));
            return;
        }
        flush();
        out_.append(seq);
    }
    void flush() {
        if (count_ == 0) return;
        out_.append("\x1b[");
        out_.append(pending_ == "0" ? std::string_view{} : std::string_view{pending_});
        out_.push_back('m');
        pending_.clear();
        count_ = 0;
    }

  private:
    std::string& out_;
    std::string pending_;
    int count_ = 0;
};

}  // namespace

TerminalRenderer::TerminalRenderer(TerminalCapabilities capabilities, int terminalRows,
                                   int terminalColumns)
    : caps_(std::move(capabilities)), rows_(0), columns_(0) {
    if (!caps_.moveCursor) {
        caps_.moveCursor = [](int row, int column) {
            return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
        };
    }
    resetClearsLineDrawing_ =
        !caps_.exitLineDrawing.empty() &&
        caps_.resetAttributes.find(caps_.exitLineDrawing) != std::string::npos;
    buildGlyphs();
    resize(terminalRows, terminalColumns);
}

void TerminalRenderer::resize(int terminalRows, int terminalColumns) {
    rows_ = std::max(1, terminalRows);
    columns_ = std::max(1, terminalColumns);
    shown_.assign(static_cast<size_t>(rows_) * columns_, kUnknown);
    measureMotions();
    repaint_ = true;
}

void TerminalRenderer::buildGlyphs() {
    bool canDrawLines = !caps_.enterLineDrawing.empty() && !caps_.exitLineDrawing.empty();
    glyphsDrawLines_.fill(false);
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<uint8_t>(b);
        Glyph& g = glyphs_[b];
        char32_t u = Cp437::toUnicode(byte);
        if (caps_.charset == TerminalCharset::Utf8) {
            g.bytes = utf8Encode(u);
            continue;
        }
        if (u < 0x7F) {
            g.bytes = std::string(1, static_cast<char>(u));
            continue;
        }
        if (caps_.charset == TerminalCharset::Latin1 && u >= 0xA0 && u <= 0xFF) {
            g.bytes = std::string(1, static_cast<char>(u));
            continue;
        }
        char dec = Cp437::lineDrawing(byte);
        char mapped = dec ? caps_.lineDrawingMap[static_cast<unsigned char>(dec)] : 0;
        if (canDrawLines && mapped) {
            g.bytes = std::string(1, mapped);
            g.lineDrawing = true;
            glyphsDrawLines_[b] = true;
        } else {
            g.bytes = std::string(1, Cp437::ascii(byte));
        }
    }
    for (int b = 0; b < 256; ++b) {
        glyphsBlank_[b] = !glyphs_[b].lineDrawing && glyphs_[b].bytes == " ";
    }
}

void TerminalRenderer::buildPens(bool monochrome, bool blink) {
    bool colour = !monochrome && caps_.colours >= 8;
    for (int a = 0; a < 256; ++a) {
        Pen p;
        int fg = a & 0x0F;
        int bg = (a >> 4) & 0x07;
        bool blinkBit = (a & 0x80) != 0;
        if (colour) {
            if (blinkBit && !blink) bg += 8;
            p.blink = blinkBit && blink;
            int fgAnsi = kPcToAnsi[fg & 7] + (fg & 8);
            int bgAnsi = kPcToAnsi[bg & 7] + (bg & 8);
            if (caps_.colours < 16) {
                // Eight colours: bright text in bold, which most such terminals show bright.
                if (fgAnsi >= 8) {
                    p.bold = true;
                    fgAnsi -= 8;
                }
                bgAnsi &= 7;
            }
            p.foreground = static_cast<int8_t>(fgAnsi);
            p.background = static_cast<int8_t>(bgAnsi);
        } else {
            // The monochrome display's rules: black on black shows nothing,
            // black on white is reverse, blue on black is underlined.
            int ink = fg & 7;
            p.bold = (fg & 8) != 0;
            p.blink = blinkBit && blink;
            if (ink == 0 && bg == 0) {
                p = Pen{};
                p.hidden = true;
            } else if (ink == 0 && bg == 7) {
                p.reverse = true;
            } else if (ink == 1 && bg == 0) {
                p.underline = true;
            } else if (bg != 0 && monochrome == false) {
                p.reverse = true;
            }
        }
        pens_[a] = p;
        penKeys_[a] = penKey(p);
        // An erased cell takes only the colours: reverse and underline would show.
        pensErase_[a] = !p.reverse && !p.underline && !p.blink &&
                        (caps_.backColourErase || (p.foreground < 0 && p.background < 0));
    }
    pensMonochrome_ = monochrome;
    pensBlink_ = blink;
    pensBuilt_ = true;
}

void TerminalRenderer::setLineDrawing(bool on, std::string& out) {
    Tri want = on ? Tri::On : Tri::Off;
    if (lineDrawing_ == want) return;
    if (on) {
        out += caps_.enterLineDrawing;
    } else if (!caps_.exitLineDrawing.empty()) {
        out += caps_.exitLineDrawing;
    }
    lineDrawing_ = want;
}

void TerminalRenderer::setPen(const Pen& want, std::string& out) {
    if (penKnown_ && pen_ == want) return;
    Pen from = penKnown_ ? pen_ : Pen{};
    bool reset = !penKnown_ || (from.bold && !want.bold) || (from.blink && !want.blink) ||
                 (from.underline && !want.underline) || (from.reverse && !want.reverse) ||
                 (from.foreground >= 0 && want.foreground < 0) ||
                 (from.background >= 0 && want.background < 0);
    {
        SgrWriter sgr(out);
        if (reset) {
            sgr.add(caps_.resetAttributes);
            from = Pen{};
            if (resetClearsLineDrawing_) {
                lineDrawing_ = Tri::Off;
            } else if (!caps_.exitLineDrawing.empty()) {
                lineDrawing_ = Tri::Unknown;
            }
        }
        if (want.bold && !from.bold) sgr.add(caps_.bold);
        if (want.blink && !from.blink) sgr.add(caps_.blink);
        if (want.underline && !from.underline) sgr.add(caps_.underline);
        if (want.reverse && !from.reverse) sgr.add(caps_.reverse);
        if (want.foreground >= 0 && want.foreground != from.foreground) {
            sgr.add(caps_.foreground[want.foreground]);
        }
        if (want.background >= 0 && want.background != from.background) {
            sgr.add(caps_.background[want.background]);
        }
    }
    pen_ = want;
    penKnown_ = true;
}

uint32_t TerminalRenderer::penKey(const Pen& pen) {
    return static_cast<uint8_t>(pen.foreground) | static_cast<uint8_t>(pen.background) << 8 |
           pen.bold << 16 | pen.blink << 17 | pen.underline << 18 | pen.reverse << 19 |
           pen.hidden << 20;
}

bool TerminalRenderer::drawsLine(uint16_t cell) const {
    return glyphsDrawLines_[pens_[cell >> 8].hidden ? ' ' : cell & 0xFF];
}

const TerminalRenderer::Glyph& TerminalRenderer::glyphOf(uint16_t cell) const {
    return pens_[cell >> 8].hidden ? glyphs_[' '] : glyphs_[cell & 0xFF];
}

void TerminalRenderer::putCell(uint16_t cell, std::string& out) {
    setPen(pens_[cell >> 8], out);
    const Glyph& glyph = glyphOf(cell);
    setLineDrawing(glyph.lineDrawing, out);
    out += glyph.bytes;
}

namespace {
uint8_t MotionCost(const std::string& motion) {
    return static_cast<uint8_t>(std::min<size_t>(motion.size(), 255));
}
}  // namespace

size_t TerminalRenderer::addressCost(int row, int column) const {
    uint8_t& cost = addressCost_[static_cast<size_t>(row) * columns_ + column];
    if (cost == 0) cost = MotionCost(caps_.moveCursor(row, column));
    return cost;
}

void TerminalRenderer::measureMotions() {
    auto size = MotionCost;
    // Addresses are measured as they are first weighed: a frame reaches few cells.
    addressCost_.assign(static_cast<size_t>(rows_) * columns_, 0);
    columnCost_.assign(static_cast<size_t>(columns_), 255);
    rightCost_.assign(static_cast<size_t>(columns_) + 1, 255);
    for (int c = 0; c < columns_; ++c) {
        if (caps_.moveToColumn) columnCost_[c] = size(caps_.moveToColumn(c));
        if (caps_.moveRight && c > 0) rightCost_[c] = size(caps_.moveRight(c));
    }
}

TerminalRenderer::Motion TerminalRenderer::cheapestMotion(const TextScreen& screen, int row,
                                                          int column) const {
    using Kind = Motion::Kind;
    using Across = Motion::Across;
    Motion best;
    if (cursorRow_ == row && cursorColumn_ == column) {
        best.kind = Kind::Stay;
        return best;
    }
    best.cost = addressCost(row, column);
    if (cursorRow_ < 0 || cursorColumn_ < 0) return best;

    int lines = row - cursorRow_;
    size_t vertical = 0;
    if (lines > 0 && lines <= kMostRelativeLines && !caps_.cursorDown.empty()) {
        // Moving down never scrolls here: the region is the whole screen.
        vertical = lines * caps_.cursorDown.size();
    } else if (lines < 0 && -lines <= kMostRelativeLines && !caps_.cursorUp.empty()) {
        vertical = -lines * caps_.cursorUp.size();
    } else if (lines != 0) {
        return best;
    }
    auto consider = [&](Across across, size_t cost) {
        if (vertical + cost < best.cost) {
            best = Motion{Kind::Relative, across, lines, vertical + cost};
        }
    };
    int from = cursorColumn_;
    if (column == from) consider(Across::Stay, 0);
    if (column == 0 && !caps_.carriageReturn.empty()) {
        consider(Across::Return, caps_.carriageReturn.size());
    }
    consider(Across::Column, columnCost_[column]);
    if (column > from) consider(Across::Right, rightCost_[column - from]);
    if (column > 0 && !caps_.carriageReturn.empty()) {
        consider(Across::ReturnRight, caps_.carriageReturn.size() + rightCost_[column]);
    }
    constexpr int kMostLefts = 4;
    if (column < from && from - column <= kMostLefts && !caps_.cursorLeft.empty()) {
        consider(Across::Left, (from - column) * caps_.cursorLeft.size());
    }
    if (lines == 0 && column > from && penKnown_ && lineDrawing_ != Tri::Unknown) {
        // Rewriting a short run of unchanged cells is cheaper than moving
        // over them when they need no change of colour or character set.
        size_t run = 0;
        bool cheap = true;
        for (int c = from; c < column && cheap; ++c) {
            uint16_t cell = screen.cell(firstShownRow(screen) + row, c);
            const Glyph& glyph = glyphOf(cell);
            run += glyph.bytes.size();
            cheap = pens_[cell >> 8] == pen_ && glyph.lineDrawing == (lineDrawing_ == Tri::On) &&
                    run < best.cost;
        }
        if (cheap) best = Motion{Kind::Rewrite, Across::Stay, 0, run};
    }
    return best;
}

void TerminalRenderer::moveTo(const TextScreen& screen, int row, int column, std::string& out) {
    using Kind = Motion::Kind;
    using Across = Motion::Across;
    Motion motion = cheapestMotion(screen, row, column);
    switch (motion.kind) {
        case Kind::Stay:
            return;
        case Kind::Address:
            out += caps_.moveCursor(row, column);
            break;
        case Kind::Rewrite:
            for (int c = cursorColumn_; c < column; ++c) {
                out += glyphOf(screen.cell(firstShownRow(screen) + row, c)).bytes;
            }
            break;
        case Kind::Relative:
            for (int i = 0; i < motion.lines; ++i) out += caps_.cursorDown;
            for (int i = 0; i > motion.lines; --i) out += caps_.cursorUp;
            switch (motion.across) {
                case Across::Stay:
                    break;
                case Across::Return:
                    out += caps_.carriageReturn;
                    break;
                case Across::Column:
                    out += caps_.moveToColumn(column);
                    break;
                case Across::Right:
                    out += caps_.moveRight(column - cursorColumn_);
                    break;
                case Across::ReturnRight:
                    out += caps_.carriageReturn + caps_.moveRight(column);
                    break;
                case Across::Left:
                    for (int c = column; c < cursorColumn_; ++c) out += caps_.cursorLeft;
                    break;
            }
            break;
    }
    cursorRow_ = row;
    cursorColumn_ = column;
}

bool TerminalRenderer::erasable(uint16_t cell) const {
    uint8_t attribute = static_cast<uint8_t>(cell >> 8);
    // A hidden pen draws a blank in the default colours.
    if (pens_[attribute].hidden) return true;
    return glyphsBlank_[cell & 0xFF] && pensErase_[attribute];
}

bool TerminalRenderer::eraseRun(const TextScreen& screen, int row, int column, int last,
                                bool reachesEnd, uint16_t cell, std::string& out) {
    if (!erasable(cell)) return false;
    int count = last - column + 1;
    bool toEnd = reachesEnd && !caps_.eraseToEndOfLine.empty();
    std::string erase;
    if (toEnd) {
        erase = caps_.eraseToEndOfLine;
    } else if (caps_.eraseCharacters) {
        erase = caps_.eraseCharacters(count);
    } else {
        return false;
    }
    // The erase leaves the cursor where it was: allow for moving on past the run.
    size_t onward = toEnd ? 0 : 4;
    if (erase.size() + onward >= static_cast<size_t>(count) * glyphOf(cell).bytes.size()) {
        return false;
    }
    moveTo(screen, row, column, out);
    setPen(pens_[cell >> 8], out);
    out += erase;
    uint32_t* shownRow = &shown_[static_cast<size_t>(row) * columns_];
    int end = toEnd ? columns_ - 1 : last;
    std::fill(shownRow + column, shownRow + end + 1, cell);
    return true;
}

bool TerminalRenderer::repeatRun(const TextScreen& screen, int row, int column, int& last,
                                 uint16_t cell, std::string& out) {
    if (!caps_.repeatLast) return false;
    const Glyph& glyph = glyphOf(cell);
    // The line-drawing set maps characters on output; repeat only plain ones.
    if (glyph.lineDrawing) return false;
    if (caps_.repeatsOnlyAscii &&
        (glyph.bytes.size() != 1 || static_cast<unsigned char>(glyph.bytes[0]) >= 0x80)) {
        return false;
    }
    // libvterm, for one, takes a repeat that stops beside the last column as
    // having reached it, and wraps the next character: leave that cell to
    // be written on its own.
    if (last == columns_ - 2) --last;
    int more = last - column;
    if (more < 1) return false;
    std::string repeat = caps_.repeatLast(more);
    if (glyph.bytes.size() + repeat.size() >= static_cast<size_t>(more + 1) * glyph.bytes.size()) {
        return false;
    }
    moveTo(screen, row, column, out);
    putCell(cell, out);
    out += repeat;
    uint32_t* shownRow = &shown_[static_cast<size_t>(row) * columns_];
    std::fill(shownRow + column, shownRow + last + 1, cell);
    cursorColumn_ = last + 1;
    if (cursorColumn_ >= columns_) cursorRow_ = cursorColumn_ = -1;
    return true;
}

void TerminalRenderer::drawSegment(const TextScreen& screen, const Segment& segment,
                                   std::string& out) {
    int r = segment.row;
    int columns = std::min(screen.columns, columns_);
    int first = firstShownRow(screen);
    uint32_t* shownRow = &shown_[static_cast<size_t>(r) * columns_];
    for (int c = segment.first; c <= segment.last; ++c) {
        uint16_t cell = screen.cell(first + r, c);
        if (shownRow[c] == cell) continue;
        // The run of this cell, to the last of it that changed.
        int end = c + 1;
        int last = c;
        while (end < columns && screen.cell(first + r, end) == cell) {
            if (shownRow[end] != cell && end <= segment.last) last = end;
            ++end;
        }
        if (last > c) {
            bool reachesEnd = end == columns && columns == columns_;
            if (eraseRun(screen, r, c, last, reachesEnd, cell, out) ||
                repeatRun(screen, r, c, last, cell, out)) {
                c = last;  // the last cell drawn
                continue;
            }
        }
        moveTo(screen, r, c, out);
        putCell(cell, out);
        shownRow[c] = cell;
        cursorColumn_ = c + 1;
        // After the last column the cursor may wait to wrap: address it next time.
        if (cursorColumn_ >= columns_) cursorRow_ = cursorColumn_ = -1;
    }
}

size_t TerminalRenderer::cheapestStart(const TextScreen& screen,
                                       const std::vector<Segment>& segments) const {
    // The first of the cheapest, by startCost. It is weighed for every
    // waiting segment after each one drawn, so a segment whose floor (the
    // pen and character set changes, and the least any motion there costs)
    // is no cheaper than the best so far is passed over, and the motion
    // search runs only for one a few lines from the cursor.
    bool cursorKnown = cursorRow_ >= 0 && cursorColumn_ >= 0;
    uint32_t pen = penKey(pen_);
    bool onLine = lineDrawing_ == Tri::On;
    size_t next = 0;
    size_t cheapest = SIZE_MAX;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        size_t changes = 0;
        if (!penKnown_ || segment.startPen != pen) changes += kPenChange;
        if (onLine != segment.startDrawsLine) changes += kCharsetChange;
        if (changes >= cheapest) continue;
        size_t motion = segment.startAddress;
        int lines = segment.row - cursorRow_;
        if (cursorKnown && lines >= -kMostRelativeLines && lines <= kMostRelativeLines) {
            size_t floor = motion;
            if (lines == 0) {
                floor = 0;
            } else if (lines > 0 && !caps_.cursorDown.empty()) {
                floor = std::min(floor, lines * caps_.cursorDown.size());
            } else if (lines < 0 && !caps_.cursorUp.empty()) {
                floor = std::min(floor, -lines * caps_.cursorUp.size());
            }
            if (floor + changes >= cheapest) continue;
            motion = cheapestMotion(screen, segment.row, segment.first).cost;
        }
        if (motion + changes < cheapest) {
            cheapest = motion + changes;
            next = i;
        }
    }
    return next;
}

TerminalRenderer::Segment TerminalRenderer::segmentAt(const TextScreen& screen, int row, int first,
                                                      int last) const {
    uint16_t cell = screen.cell(firstShownRow(screen) + row, first);
    return {row,
            first,
            last,
            penKeys_[cell >> 8],
            drawsLine(cell),
            static_cast<uint8_t>(addressCost(row, first))};
}

void TerminalRenderer::drawCells(const TextScreen& screen, std::string& out, size_t limit) {
    int rows = std::min(screen.rows, rows_);
    int columns = std::min(screen.columns, columns_);
    int first = firstShownRow(screen);
    // Without the "eat newline" glitch, writing the bottom-right cell would scroll.
    bool skipCorner = caps_.autoMargins && !caps_.eatNewlineGlitch;
    std::vector<Segment>& segments = segments_;
    segments.clear();
    for (int r = 0; r < rows; ++r) {
        const uint32_t* shownRow = &shown_[static_cast<size_t>(r) * columns_];
        const uint32_t* wantRow = &want_[static_cast<size_t>(r) * columns_];
        if (std::equal(shownRow, shownRow + columns, wantRow)) continue;
        int lastColumn = (skipCorner && r == rows_ - 1) ? std::min(columns, columns_ - 1) : columns;
        for (int c = 0; c < lastColumn; ++c) {
            if (shownRow[c] == wantRow[c]) continue;
            int last = c;
            while (last + 1 < lastColumn && shownRow[last + 1] != wantRow[last + 1]) ++last;
            segments.push_back({r, c, last});
            c = last;
        }
    }
    // A few changes are drawn nearest first, so that the cursor makes short
    // moves (down a column of changed digits, say); many go row by row.
    constexpr size_t kMostOrdered = 48;
    if (segments.size() > kMostOrdered) {
        for (const Segment& segment : segments) {
            if (out.size() >= limit) return;
            drawSegment(screen, segment, out);
        }
        return;
    }
    for (Segment& segment : segments) {
        segment = segmentAt(screen, segment.row, segment.first, segment.last);
    }
    while (!segments.empty() && out.size() < limit) {
        size_t next = cheapestStart(screen, segments);
        Segment segment = segments[next];
        segments.erase(segments.begin() + static_cast<ptrdiff_t>(next));
        // An erase or a repeat may have drawn the start of it already.
        const uint32_t* shownRow = &shown_[static_cast<size_t>(segment.row) * columns_];
        bool started = shownRow[segment.first] != screen.cell(first + segment.row, segment.first);
        while (segment.first <= segment.last &&
               shownRow[segment.first] == screen.cell(first + segment.row, segment.first)) {
            ++segment.first;
        }
        if (segment.first > segment.last) continue;
        if (!started) {
            // To be weighed again from its new start.
            segments.push_back(segmentAt(screen, segment.row, segment.first, segment.last));
            continue;
        }
        drawSegment(screen, segment, out);
    }
}

size_t TerminalRenderer::cellBytesFloor(const TextScreen& screen, size_t perMotion) const {
    // A run of like cells that must change, and that an erase cannot leave,
    // needs its character written, and one byte more (the character again,
    // or a repeat) when more than one of them changes. Erasable blanks may
    // cost nothing: an erase to the end of the row takes them along. Each
    // run of changes with such a cell in it is reached by a motion (or by
    // rewriting what lies before it), but for one where the cursor may be
    // already; and each pen they are in but the current one is set once.
    int rows = std::min(screen.rows, rows_);
    int columns = std::min(screen.columns, columns_);
    bool skipCorner = caps_.autoMargins && !caps_.eatNewlineGlitch;
    size_t floor = 0;
    size_t reached = 0;
    std::array<bool, 256> inked{};
    for (int r = 0; r < rows; ++r) {
        const uint32_t* shownRow = &shown_[static_cast<size_t>(r) * columns_];
        const uint32_t* wantRow = &want_[static_cast<size_t>(r) * columns_];
        if (std::equal(shownRow, shownRow + columns, wantRow)) continue;
        int lastColumn = (skipCorner && r == rows_ - 1) ? std::min(columns, columns_ - 1) : columns;
        bool inRun = false;     // within a run of changed cells
        bool runInked = false;  // that has a cell an erase cannot leave
        for (int c = 0; c < lastColumn;) {
            uint32_t cell = wantRow[c];
            size_t changed = 0;
            int end = c;
            for (; end < lastColumn && wantRow[end] == cell; ++end) {
                bool changes = shownRow[end] != cell;
                changed += changes;
                if (!changes) {
                    inRun = false;
                } else if (!inRun) {
                    inRun = true;
                    runInked = false;
                }
                if (changes && !runInked && !erasable(static_cast<uint16_t>(cell))) {
                    runInked = true;
                    ++reached;
                }
            }
            if (changed > 0 && !erasable(static_cast<uint16_t>(cell))) {
                floor += std::min<size_t>(changed, 2);
                inked[cell >> 8 & 0xFF] = true;
            }
            c = end;
        }
    }
    bool cursorKnown = cursorRow_ >= 0 && cursorColumn_ >= 0;
    floor += (cursorKnown && reached > 0 ? reached - 1 : reached) * perMotion;
    // Pens told apart by their keys, which equal pens share.
    std::array<uint32_t, 256> pens;
    size_t distinct = 0;
    bool current = false;
    uint32_t currentKey = penKey(pen_);
    for (int a = 0; a < 256; ++a) {
        if (!inked[a]) continue;
        uint32_t key = penKeys_[a];
        if (std::find(pens.begin(), pens.begin() + distinct, key) != pens.begin() + distinct)
            continue;
        pens[distinct++] = key;
        current |= penKnown_ && key == currentKey;
    }
    floor += current ? distinct - 1 : distinct;
    return floor;
}

void TerminalRenderer::save(State& into, int top, int bottom) const {
    auto row = [this](int r) { return shown_.begin() + static_cast<ptrdiff_t>(r) * columns_; };
    into.top = top;
    into.shown.assign(row(top), row(bottom + 1));
    into.pen = pen_;
    into.penKnown = penKnown_;
    into.lineDrawing = lineDrawing_;
    into.cursorRow = cursorRow_;
    into.cursorColumn = cursorColumn_;
}

void TerminalRenderer::restore(const State& state) {
    std::copy(state.shown.begin(), state.shown.end(),
              shown_.begin() + static_cast<ptrdiff_t>(state.top) * columns_);
    pen_ = state.pen;
    penKnown_ = state.penKnown;
    lineDrawing_ = state.lineDrawing;
    cursorRow_ = state.cursorRow;
    cursorColumn_ = state.cursorColumn;
}

bool TerminalRenderer::canScroll() const {
    return caps_.setScrollRegion && ((!caps_.scrollForward.empty() || caps_.scrollForwardBy) ||
                                     (!caps_.scrollReverse.empty() || caps_.scrollReverseBy));
}

void TerminalRenderer::takeWanted(const TextScreen& screen) {
    int visibleRows = std::min(screen.rows, rows_);
    int visibleColumns = std::min(screen.columns, columns_);
    // Cells beside or below the PC screen stay as the terminal shows them.
    if (visibleRows < rows_ || visibleColumns < columns_) {
        want_ = shown_;
    } else {
        want_.resize(shown_.size());
    }
    int first = firstShownRow(screen);
    for (int r = 0; r < visibleRows; ++r) {
        const uint16_t* from = &screen.cells[static_cast<size_t>(first + r) * screen.columns];
        uint32_t* to = &want_[static_cast<size_t>(r) * columns_];
        // Widened in blocks of a known length, which the compiler turns into
        // vector moves (a loop of unknown length stays a cell at a time).
        constexpr int kBlock = 16;
        int c = 0;
        for (; c + kBlock <= visibleColumns; c += kBlock) {
            for (int k = 0; k < kBlock; ++k) to[c + k] = from[c + k];
        }
        for (; c < visibleColumns; ++c) to[c] = from[c];
    }
}

void TerminalRenderer::scroll(const TextScreen& screen, const ScrollHunk& hunk, std::string& out) {
    int lines = std::abs(hunk.lines);
    bool up = hunk.lines > 0;
    // The rows scrolled in are erased in the current colours. With bce and
    // nothing beside the PC screen to keep blank, take the colour the new
    // rows are mostly blank in, so that only their text need be drawn.
    uint32_t fill = kCleared;
    if (caps_.backColourErase && screen.columns >= columns_) {
        int from = up ? hunk.bottom - lines + 1 : hunk.top;
        fill = commonestBlank(screen, from, from + lines);
    }
    Pen fillPen = fill == kCleared ? Pen{} : pens_[fill >> 8];
    if (!penKnown_ || !(pen_ == fillPen)) setPen(fillPen, out);
    out += caps_.setScrollRegion(hunk.top, hunk.bottom);
    cursorRow_ = cursorColumn_ = -1;  // some terminals home the cursor
    if (up) {
        moveTo(screen, hunk.bottom, 0, out);
        if (lines > 1 && caps_.scrollForwardBy) {
            out += caps_.scrollForwardBy(lines);
        } else if (!caps_.scrollForward.empty()) {
            for (int i = 0; i < lines; ++i) out += caps_.scrollForward;
        } else {
            out += caps_.scrollForwardBy(lines);
        }
    } else {
        moveTo(screen, hunk.top, 0, out);
        if (lines > 1 && caps_.scrollReverseBy) {
            out += caps_.scrollReverseBy(lines);
        } else if (!caps_.scrollReverse.empty()) {
            for (int i = 0; i < lines; ++i) out += caps_.scrollReverse;
        } else {
            out += caps_.scrollReverseBy(lines);
        }
    }
    out += caps_.setScrollRegion(0, rows_ - 1);
    cursorRow_ = cursorColumn_ = -1;

    auto row = [this](int r) { return shown_.begin() + static_cast<ptrdiff_t>(r) * columns_; };
    if (up) {
        std::copy(row(hunk.top + lines), row(hunk.bottom + 1), row(hunk.top));
        std::fill(row(hunk.bottom - lines + 1), row(hunk.bottom + 1), fill);
    } else {
        std::copy_backward(row(hunk.top), row(hunk.bottom - lines + 1), row(hunk.bottom + 1));
        std::fill(row(hunk.top), row(hunk.top + lines), fill);
    }
}

void TerminalRenderer::drawFrame(const TextScreen& screen, std::string& out) {
    std::vector<ScrollHunk> hunks;
    int rows = std::min(screen.rows, rows_);
    int changedRows = 0;
    // The rows a way of drawing the frame may change: those that differ,
    // and those a scroll moves.
    int top = rows, bottom = -1;
    for (int r = 0; r < rows; ++r) {
        auto at = static_cast<ptrdiff_t>(r) * columns_;
        if (std::equal(shown_.begin() + at, shown_.begin() + at + columns_, want_.begin() + at)) {
            continue;
        }
        ++changedRows;
        top = std::min(top, r);
        bottom = r;
    }
    if (changedRows == 0) return;
    // Moving rows by scrolling changes at least two.
    if (canScroll() && changedRows >= 2) {
        hunks = findScrollHunks(shown_, want_, rows, columns_);
    }
    if (hunks.empty()) {
        drawCells(screen, out);
        return;
    }
    // Each scroll is kept only when the frame comes out shorter with it.
    for (const ScrollHunk& h : hunks) {
        top = std::min(top, h.top);
        bottom = std::max(bottom, h.bottom);
    }
    State& start = trialStart_;
    State& bestState = trialBest_;
    save(start, top, bottom);
    std::string best;
    drawCells(screen, best);
    save(bestState, top, bottom);
    // No scroll costs less than setting a region, moving to it, scrolling
    // and setting the region back.
    size_t leastScroll = caps_.setScrollRegion(0, rows_ - 1).size() * 2 + 2;
    if (best.size() <= leastScroll) hunks.clear();
    std::vector<ScrollHunk> taken;
    constexpr size_t kMostTried = 8;
    for (size_t i = 0; i < hunks.size() && i < kMostTried; ++i) {
        const ScrollHunk& h = hunks[i];
        bool overlaps = std::any_of(taken.begin(), taken.end(), [&h](const ScrollHunk& t) {
            return h.top <= t.bottom && t.top <= h.bottom;
        });
        if (overlaps) continue;
        std::vector<ScrollHunk> trial = taken;
        trial.push_back(h);
        restore(start);
        std::string bytes;
        for (const ScrollHunk& t : trial) scroll(screen, t, bytes);
        // The cells can only add to the scrolls' bytes: a trial not likely
        // to come out shorter is not drawn. Reaching a run of changes takes
        // a byte at the least, and more often three or more (an address,
        // or a line down and a step back): it is reckoned at three.
        constexpr size_t kLikelyMotion = 3;
        if (bytes.size() + cellBytesFloor(screen, kLikelyMotion) >= best.size()) continue;
        // Bytes are only added: once it is as long as the best, it has lost.
        drawCells(screen, bytes, best.size());
        if (bytes.size() < best.size()) {
            best = std::move(bytes);
            save(bestState, top, bottom);
            taken = std::move(trial);
        }
    }
    restore(bestState);
    out += best;
}

uint32_t TerminalRenderer::repaintFill(const TextScreen& screen) const {
    // Clearing fills the whole terminal: only in a colour when the PC screen
    // covers it, so that the terminal's own blank stays around a smaller one.
    if (!caps_.backColourErase || screen.rows < rows_ || screen.columns < columns_) {
        return kCleared;
    }
    return commonestBlank(screen, 0, rows_);
}

uint32_t TerminalRenderer::commonestBlank(const TextScreen& screen, int fromRow, int toRow) const {
    // Few cells are blanks of distinct attributes: a short list counts them.
    std::vector<std::pair<uint16_t, int>> counts;
    uint32_t fill = kCleared;
    int best = 0;
    int first = firstShownRow(screen);
    int columns = std::min(screen.columns, columns_);
    for (int r = fromRow; r < toRow; ++r) {
        for (int c = 0; c < columns; ++c) {
            uint16_t cell = screen.cell(first + r, c);
            if (!erasable(cell)) continue;
            auto it = std::find_if(counts.begin(), counts.end(),
                                   [cell](const auto& entry) { return entry.first == cell; });
            if (it == counts.end()) it = counts.insert(counts.end(), {cell, 0});
            if (++it->second > best) {
                best = it->second;
                fill = cell;
            }
        }
    }
    return fill;
}

int TerminalRenderer::firstShownRow(const TextScreen& screen) const {
    return std::max(0, screen.rows - rows_);
}

void TerminalRenderer::placeCursor(const TextScreen& screen, std::string& out) {
    int row = screen.cursorRow - firstShownRow(screen);
    int visibleRows = std::min(screen.rows, rows_);
    int visibleColumns = std::min(screen.columns, columns_);
    bool visible = !screen.cursorHidden() && row >= 0 && row < visibleRows &&
                   screen.cursorColumn >= 0 && screen.cursorColumn < visibleColumns;
    if (!visible) {
        if (cursorVisible_ != Tri::Off) {
            out += caps_.cursorInvisible;
            cursorVisible_ = Tri::Off;
        }
        return;
    }
    moveTo(screen, row, screen.cursorColumn, out);
    int start = screen.cursorStart & 0x1F;
    int end = screen.cursorEnd & 0x1F;
    Shape shape = (start <= end && end - start + 1 <= 2) ? Shape::Underline : Shape::Block;
    if (cursorVisible_ != Tri::On) {
        out += caps_.cursorVisible;
        cursorVisible_ = Tri::On;
        // Making the cursor visible may also reset its style.
        cursorShape_ = Shape::Unknown;
    }
    if (shape != cursorShape_) {
        out += shape == Shape::Block ? caps_.cursorBlock : caps_.cursorUnderline;
        cursorShape_ = shape;
    }
}

void TerminalRenderer::adopt(const TextScreen& screen) {
    if (!pensBuilt_ || screen.monochrome != pensMonochrome_ || screen.blink != pensBlink_) {
        buildPens(screen.monochrome, screen.blink);
    }
    screenRows_ = screen.rows;
    screenColumns_ = screen.columns;
    repaint_ = false;
    std::fill(shown_.begin(), shown_.end(), kUnknown);
    int rows = std::min(screen.rows, rows_);
    int columns = std::min(screen.columns, columns_);
    int first = firstShownRow(screen);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            shown_[static_cast<size_t>(r) * columns_ + c] = screen.cell(first + r, c);
        }
    }
    penKnown_ = false;
    lineDrawing_ = Tri::Unknown;
    cursorRow_ = cursorColumn_ = -1;
    cursorVisible_ = Tri::Unknown;
    cursorShape_ = Shape::Unknown;
}

std::string TerminalRenderer::frame(const TextScreen& screen) {
    std::string out;
    if (!pensBuilt_ || screen.monochrome != pensMonochrome_ || screen.blink != pensBlink_) {
        buildPens(screen.monochrome, screen.blink);
        repaint_ = true;
    }
    if (screen.rows != screenRows_ || screen.columns != screenColumns_) {
        // A new video mode: what the old one showed outside the new one must go.
        screenRows_ = screen.rows;
        screenColumns_ = screen.columns;
        repaint_ = true;
    }
    takeWanted(screen);
    if (repaint_) {
        penKnown_ = false;
        uint32_t fill = repaintFill(screen);
        setPen(fill == kCleared ? Pen{} : pens_[fill >> 8], out);
        out += caps_.clearScreen;
        std::fill(shown_.begin(), shown_.end(), fill);
        // The terminal may have been someone else's since (a stop, a
        // resize): its cursor is set again too.
        cursorRow_ = cursorColumn_ = -1;
        cursorVisible_ = Tri::Unknown;
        cursorShape_ = Shape::Unknown;
        repaint_ = false;
        drawCells(screen, out);
    } else {
        drawFrame(screen, out);
    }
    // Leave the terminal in its ordinary character set between frames.
    if (lineDrawing_ == Tri::On) setLineDrawing(false, out);
    size_t cellsEnd = out.size();
    placeCursor(screen, out);
    if (cellsEnd > 0 && !caps_.beginSynchronized.empty()) {
        out = caps_.beginSynchronized + out + caps_.endSynchronized;
    }
    return out;
}

std::string TerminalRenderer::notice(const std::vector<std::string>& lines) {
    std::string out;
    penKnown_ = false;
    setPen(Pen{}, out);
    if (lineDrawing_ != Tri::Off) setLineDrawing(false, out);
    out += caps_.clearScreen;
    for (int row = 0; row < static_cast<int>(lines.size()) && row < rows_; ++row) {
        out += caps_.moveCursor(row, 0);
        out += lines[row].substr(0, static_cast<size_t>(columns_) - (row == rows_ - 1 ? 1 : 0));
    }
    cursorRow_ = cursorColumn_ = -1;
    repaint_ = true;
    return out;
}

}  // namespace pc
