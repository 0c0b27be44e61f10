#include "host/terminal/terminal_renderer.h"

#include <algorithm>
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
    repaint_ = true;
}

void TerminalRenderer::buildGlyphs() {
    bool canDrawLines = !caps_.enterLineDrawing.empty() && !caps_.exitLineDrawing.empty();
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
        } else {
            g.bytes = std::string(1, Cp437::ascii(byte));
        }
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

void TerminalRenderer::putCell(uint16_t cell, std::string& out) {
    const Pen& pen = pens_[cell >> 8];
    setPen(pen, out);
    const Glyph& glyph = pen.hidden ? glyphs_[' '] : glyphs_[cell & 0xFF];
    setLineDrawing(glyph.lineDrawing, out);
    out += glyph.bytes;
}

void TerminalRenderer::moveTo(const TextScreen& screen, int row, int column, std::string& out) {
    if (cursorRow_ == row && cursorColumn_ == column) return;
    std::string move = caps_.moveCursor(row, column);
    if (cursorRow_ == row && cursorColumn_ >= 0 && cursorColumn_ < column) {
        // Rewriting a short run of unchanged cells is cheaper than addressing
        // the cursor when they need no change of colour or character set.
        std::string run;
        size_t limit = move.size();
        bool cheap = true;
        for (int c = cursorColumn_; c < column && cheap; ++c) {
            uint16_t cell = screen.cell(firstShownRow(screen) + row, c);
            const Pen& pen = pens_[cell >> 8];
            const Glyph& glyph = pen.hidden ? glyphs_[' '] : glyphs_[cell & 0xFF];
            bool lines = lineDrawing_ == Tri::On;
            cheap = penKnown_ && pen == pen_ && glyph.lineDrawing == lines &&
                    lineDrawing_ != Tri::Unknown && run.size() + glyph.bytes.size() < limit;
            run += glyph.bytes;
        }
        if (cheap) {
            out += run;
            cursorColumn_ = column;
            return;
        }
    }
    out += move;
    cursorRow_ = row;
    cursorColumn_ = column;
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
    if (repaint_) {
        penKnown_ = false;
        setPen(Pen{}, out);
        out += caps_.clearScreen;
        std::fill(shown_.begin(), shown_.end(), kCleared);
        cursorRow_ = cursorColumn_ = -1;
        repaint_ = false;
    }
    int rows = std::min(screen.rows, rows_);
    int columns = std::min(screen.columns, columns_);
    int first = firstShownRow(screen);
    // Without the "eat newline" glitch, writing the bottom-right cell would scroll.
    bool skipCorner = caps_.autoMargins && !caps_.eatNewlineGlitch;
    for (int r = 0; r < rows; ++r) {
        uint32_t* shownRow = &shown_[static_cast<size_t>(r) * columns_];
        for (int c = 0; c < columns; ++c) {
            uint16_t cell = screen.cell(first + r, c);
            if (shownRow[c] == cell) continue;
            if (skipCorner && r == rows_ - 1 && c == columns_ - 1) continue;
            moveTo(screen, r, c, out);
            putCell(cell, out);
            shownRow[c] = cell;
            cursorColumn_ = c + 1;
            // After the last column the cursor may wait to wrap: address it next time.
            if (cursorColumn_ >= columns_) cursorRow_ = cursorColumn_ = -1;
        }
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
