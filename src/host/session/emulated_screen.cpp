#include "host/session/emulated_screen.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "host/terminal/cp437.h"

namespace pc {

namespace {

EmulatedScreen* self(void* user) {
    return static_cast<EmulatedScreen*>(user);
}

void setColour(CellColour& out, const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        out.kind = CellColour::Kind::Default;
        out.index = out.red = out.green = out.blue = 0;
    } else if (VTERM_COLOR_IS_INDEXED(&c)) {
        out.kind = CellColour::Kind::Indexed;
        out.index = c.indexed.idx;
        out.red = out.green = out.blue = 0;
    } else {
        out.kind = CellColour::Kind::Rgb;
        out.index = 0;
        out.red = c.rgb.red;
        out.green = c.rgb.green;
        out.blue = c.rgb.blue;
    }
}

void appendColour(std::string& out, const CellColour& c, bool foreground) {
    switch (c.kind) {
        case CellColour::Kind::Default:
            return;
        case CellColour::Kind::Indexed:
            if (c.index < 8) {
                out += ';' + std::to_string((foreground ? 30 : 40) + c.index);
            } else if (c.index < 16) {
                out += ';' + std::to_string((foreground ? 90 : 100) + c.index - 8);
            } else {
                out += foreground ? ";38;5;" : ";48;5;";
                out += std::to_string(c.index);
            }
            return;
        case CellColour::Kind::Rgb:
            out += foreground ? ";38;2;" : ";48;2;";
            out += std::to_string(c.red) + ';' + std::to_string(c.green) + ';' +
                   std::to_string(c.blue);
            return;
    }
}

}  // namespace

// A cell stored field by field, or copied from one built aside (which the
// compiler keeps in memory, its character stored into it and read back at
// once), costs several times the four stores of its words made here.
void EmulatedScreen::putCharacters(ScreenCell* cells, std::string_view text, const CellPen& pen) {
    static_assert(sizeof(ScreenCell) == 4 * sizeof(uint64_t));
    static_assert(std::is_trivially_copyable_v<ScreenCell> && offsetof(ScreenCell, chars) == 0);
    ScreenCell blank;
    blank.pen = pen;
    uint64_t words[4];
    std::memcpy(words, &blank, sizeof words);
    // Where chars[0] lies in the first word.
    constexpr int kShift = std::endian::native == std::endian::little ? 0 : 32;
    auto* out = reinterpret_cast<unsigned char*>(cells);
    for (char c : text) {
        uint64_t first = words[0] | uint64_t{static_cast<uint8_t>(c)} << kShift;
        std::memcpy(out, &first, 8);
        std::memcpy(out + 8, &words[1], 8);
        std::memcpy(out + 16, &words[2], 8);
        std::memcpy(out + 24, &words[3], 8);
        out += sizeof(ScreenCell);
    }
}

void EmulatedScreen::Row::settleAround(int from, int to) {
    // Those left of the ones written become blank for real; those right of
    // them go on counting as blank.
    if (from > staleFrom_) std::fill(cells_.begin() + staleFrom_, cells_.begin() + from, blank_);
    staleFrom_ = to;
    if (staleFrom_ >= staleTo_) staleFrom_ = staleTo_ = 0;
}

void EmulatedScreen::Row::clear(const ScreenCell& with) {
    staleFrom_ = 0;
    if (with == blank_) {
        staleTo_ = std::min(written_, size());
        return;
    }
    // No cell holds the new blank for real.
    blank_ = with;
    written_ = staleTo_ = size();
}

void EmulatedScreen::Row::settle() {
    std::fill(cells_.begin() + staleFrom_, cells_.begin() + staleTo_, blank_);
    staleFrom_ = staleTo_ = 0;
}

void EmulatedScreen::Row::resize(int columns) {
    settle();
    cells_.resize(static_cast<size_t>(columns));
    written_ = columns;
}

EmulatedScreen::EmulatedScreen(int rows, int columns)
    : rows_(std::max(1, rows)), columns_(std::max(1, columns)) {
    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    // Answers to the program's queries come from the real terminal, not from here.
    vterm_output_set_callback(
        vt_, [](const char*, size_t, void*) {}, nullptr);
    state_ = vterm_obtain_state(vt_);
    callbacks_.putglyph = &EmulatedScreen::onPutGlyph;
    callbacks_.movecursor = &EmulatedScreen::onMoveCursor;
    callbacks_.scrollrect = &EmulatedScreen::onScrollRect;
    callbacks_.moverect = &EmulatedScreen::onMoveRect;
    callbacks_.erase = &EmulatedScreen::onErase;
    callbacks_.initpen = &EmulatedScreen::onInitPen;
    callbacks_.setpenattr = &EmulatedScreen::onSetPenAttr;
    callbacks_.settermprop = &EmulatedScreen::onSetTermProp;
    callbacks_.resize = &EmulatedScreen::onResize;
    callbacks_.setlineinfo = &EmulatedScreen::onSetLineInfo;
    vterm_state_set_callbacks(state_, &callbacks_, this);
    vterm_state_set_bold_highbright(state_, 0);
    normalGrid_ = Grid(rows_, Row(columns_));
    alternateGrid_ = Grid(rows_, Row(columns_));
    changed_.assign(rows_, 1);
    vterm_state_reset(state_, 1);
}

EmulatedScreen::~EmulatedScreen() {
    vterm_free(vt_);
}

void EmulatedScreen::write(std::string_view bytes) {
    // libvterm gets everything but what goes into the cells directly, in
    // the same order; it sees a run of text end only where it would anyway
    // (what is left of a plain run goes on with the bytes after it).
    size_t toVterm = 0;
    size_t at = 0;
    while (at < bytes.size()) {
        if (directText_ && at == toVterm) {
            takeTextAndPens(bytes, at, toVterm);
            if (at == bytes.size()) break;
        }
        PlainTextGate::Segment segment = gate_.next(bytes.substr(at));
        if (segment.plain && directText_) {
            if (at > toVterm) writeToVterm(bytes.substr(toVterm, at - toVterm));
            size_t end = at + segment.length;
            toVterm = at + putPlainText(bytes.substr(at, segment.length), aboveAsciiAt(bytes, end));
        } else if (segment.ending == PlainTextGate::Ending::StringEscape) {
            size_t last = at + segment.length - 1;
            writeToVterm(bytes.substr(toVterm, last - toVterm));
            if (bytes[last] == '\x1b') stringEscapeHeld_ = true;
            toVterm = last + 1;
        } else if (segment.ending != PlainTextGate::Ending::Nothing) {
            // A sequence begun in an earlier write is where this one begins.
            size_t start =
                segment.sequenceAt != std::string_view::npos ? at + segment.sequenceAt : toVterm;
            size_t end = at + segment.length;
            std::string_view raw = bytes.substr(start, end - start);
            if (segment.ending == PlainTextGate::Ending::Pen && directText_ && start == toVterm &&
                !segment.cancels && penHereKeepsCursor() &&
                applyPen(raw.substr(2, raw.size() - 3))) {
                // Text and pen changes only: libvterm's cursor may stay behind.
                directRunOpen_ = false;
                toVterm = end;
                at += segment.length;
                continue;
            }
            writeToVterm(bytes.substr(toVterm, start - toVterm));
            takeSequence(segment, raw);
            toVterm = end;
        }
        at += segment.length;
    }
    // A sequence not yet complete goes to libvterm once it is, and then as
    // the gate keeps it (in bounded room, however long it runs); the
    // controls within it act at once, as they do inside a sequence.
    size_t keep = bytes.size();
    if (gate_.inSequence()) {
        size_t escape = bytes.rfind('\x1b');
        keep = escape != std::string_view::npos && escape >= toVterm ? escape : toVterm;
    }
    writeToVterm(bytes.substr(toVterm, keep - toVterm));
    writeControls(bytes.substr(keep), gate_.sequenceCancels());
    gate_.endOfWrite();
    if (pendingWrap_ && endsWithCursorMotion(bytes)) pendingWrap_ = false;
}

// A sequence the gate stopped at: given to libvterm as the gate keeps it,
// or changed where libvterm would not do what a terminal does.
void EmulatedScreen::takeSequence(const PlainTextGate::Segment& segment, std::string_view raw) {
    using Ending = PlainTextGate::Ending;
    if (segment.ending == Ending::Pen) {
        // "ESC [" parameters "m", whole in raw.
        if (directText_ && penHereKeepsCursor() && applyPen(raw.substr(2, raw.size() - 3))) {
            if (segment.cancels) writeToVterm(kCancel);
        } else {
            // libvterm may tell more of its pen than the SGR changes (a
            // colour left without its value): its pen must be this one.
            syncPen();
            std::string sgr = withoutBareColour(raw);
            writeToVterm(sgr.empty() && segment.cancels ? kCancel : std::string_view(sgr));
        }
        return;
    }
    if (segment.ending == Ending::Cancel) {
        writeToVterm(kCancel);
        return;
    }
    const PlainTextGate::Sequence& sequence = gate_.sequence();
    // libvterm has not had the ESC: CAN ends what that ESC would have
    // ended (a string, another sequence).
    writeControls(raw, segment.cancels);
    if (segment.cancels) writeToVterm(kCancel);
    if (!sequence.completed) return;
    switch (segment.ending) {
        case Ending::Repeat:
            // A terminal repeats the character that came right before;
            // after one of no width libvterm would repeat it for ever.
            if (sequence.afterGraphic && lastWidth_ > 0) {
                writeToVterm(sequence.text());
                wrapAfterRepeat();
            }
            return;
        case Ending::Alignment: {
            // Its characters are not ones that REP repeats.
            int width = lastWidth_;
            writeToVterm(sequence.text());
            lastWidth_ = width;
            return;
        }
        case Ending::NeedsPen:
            if (ignoredMode(sequence, 0)) return;
            syncPen();
            writeToVterm(sequence.text());
            return;
        case Ending::Modes:
            syncPen();
            for (size_t k = 0; k < sequence.argumentCount; ++k) {
                if (sequence.arguments[k] >= 0 && !ignoredMode(sequence, k))
                    writeToVterm(sequence.text(k, k + 1));
            }
            return;
        case Ending::SoftReset:
            softReset();
            return;
        default:
            break;
    }
    bool bare = sequence.csi && sequence.leaderCount == 0 && sequence.intermediateCount == 0;
    if (bare && sequence.final == 'm') {
        syncPen();
        writePenInParts(sequence);
        return;
    }
    writeToVterm(sequence.text());
    // A cursor movement ends a pending wrap even where it stays.
    constexpr std::string_view kMotions = "ABCDEFGH`adefjk";
    if (bare && kMotions.find(static_cast<char>(sequence.final)) != std::string_view::npos)
        pendingWrap_ = false;
}

bool EmulatedScreen::ignoredMode(const PlainTextGate::Sequence& sequence, size_t k) const {
    return !leftRightMargins_ && sequence.csi && sequence.final == 'h' &&
           sequence.leaderCount == 1 && sequence.leaders[0] == '?' &&
           sequence.intermediateCount == 0 && k < sequence.argumentCount &&
           sequence.arguments[k] == 69;
}

// An SGR whose last parameter is a colour's 38 or 48 with nothing after
// it: libvterm reads the colour's kind past the parameters there are (what
// an earlier sequence left), a terminal ignores it. Whether a 38 or 48 is
// a colour's depends on what came before it (the kind or the index of
// another colour, a part after ":"), so the parameters are walked as
// libvterm walks them. The SGR without it ("" when nothing is left).
std::string EmulatedScreen::withoutBareColour(std::string_view sgr) {
    struct Parameter {
        size_t at;  // where it begins in sgr
        int value;  // -1: missing
        bool more;  // followed by ":"
    };
    std::vector<Parameter> parameters;
    size_t end = sgr.size() - 1;  // the final "m"
    for (size_t i = 2; i <= end;) {
        Parameter p{i, -1, false};
        for (; i < end && sgr[i] >= '0' && sgr[i] <= '9'; ++i)
            p.value = std::min((p.value < 0 ? 0 : p.value * 10) + (sgr[i] - '0'), 65535);
        p.more = i < end && sgr[i] == ':';
        parameters.push_back(p);
        if (i == end) break;
        ++i;
    }
    size_t count = parameters.size();
    for (size_t k = 0; k < count;) {
        int value = parameters[k].value;
        if (value == 38 || value == 48) {
            if (k + 1 == count) {
                if (k == 0) return {};
                return std::string(sgr.substr(0, parameters[k].at - 1)) + "m";
            }
            // What libvterm's colour takes after the kind.
            size_t rest = count - k - 2;
            int kind = parameters[k + 1].value;
            size_t taken = kind == 2 ? std::min<size_t>(rest, 3) : kind == 5 && rest > 0 ? 1 : 0;
            k += 1 + taken;
        } else if (value == 4 && parameters[k].more) {
            ++k;
        }
        // Parts after ":" go with the parameter.
        while (k < count && parameters[k++].more) {
        }
    }
    return std::string(sgr);
}

void EmulatedScreen::writeControls(std::string_view raw, bool cancels) {
    for (char c : raw) {
        auto b = static_cast<uint8_t>(c);
        if (b >= 0x20 || b == 0x1b || b == 0x18 || b == 0x1a || b == 0) continue;
        if (cancels) writeToVterm(kCancel);
        cancels = false;
        writeToVterm(std::string_view(&c, 1));
    }
}

// libvterm's pen made the one here, before it may save it.
void EmulatedScreen::syncPen() {
    // (Put right before an ESC, the SGR changes nothing else: that ESC
    // would end a run, a string or a sequence all the same, and the cursor
    // is where a control sequence leaves it, see penHereKeepsCursor. Where
    // libvterm has since put back a pen it saved, the two are the same
    // again and its cursor may be anywhere: it is given nothing.)
    if (!penAhead_) return;
    penAhead_ = false;
    if (vtermPen() == pen_) return;
    writeToVterm(sgrFor(pen_));
}

CellPen EmulatedScreen::vtermPen() const {
    CellPen pen;
    VTermValue value;
    auto flag = [&](VTermAttr attr) {
        vterm_state_get_penattr(state_, attr, &value);
        return value.boolean != 0;
    };
    pen.bold = flag(VTERM_ATTR_BOLD);
    pen.italic = flag(VTERM_ATTR_ITALIC);
    pen.blink = flag(VTERM_ATTR_BLINK);
    pen.reverse = flag(VTERM_ATTR_REVERSE);
    pen.strike = flag(VTERM_ATTR_STRIKE);
    vterm_state_get_penattr(state_, VTERM_ATTR_UNDERLINE, &value);
    pen.underline = static_cast<uint8_t>(value.number);
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &value);
    setColour(pen.foreground, value.color, true);
    vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &value);
    setColour(pen.background, value.color, false);
    return pen;
}

// A glyph of negative width (a C1 control in UTF-8) moves libvterm's
// cursor left, out of the line from the first column, where any control
// sequence would bring it back and so no pen may be made right any more.
// libvterm is given the SGR now, while its cursor is still on the glyph:
// it takes a sequence from within its text callback like any other, and
// the run of text goes on as it was, neither cut nor moved.
void EmulatedScreen::syncPenInText() {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    if (!onScreen(pos)) return;
    penAhead_ = false;
    std::string sgr = sgrFor(pen_);
    vterm_input_write(vt_, sgr.data(), sgr.size());
}

// libvterm ends every control sequence, SGR too, by moving the cursor into
// the scroll region (origin mode, margins) and into its line's width (a
// line of double width; the screen, see onScreen). Without those, an SGR
// that libvterm does not see, or one more that it sees, changes nothing but
// the pen. (A line that becomes double width, a mode set and a glyph that
// takes the cursor left of the line have the pen made right first, so that
// those never come while libvterm's pen is behind.)
inline bool EmulatedScreen::penHereKeepsCursor() const {
    if (gate_.regionMaybe() || doubleWidthLines_ != 0) return false;
    // Text put into the cells directly began where libvterm's cursor waits.
    if (directAhead_) return true;
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return onScreen(pos);
}

// Text and pen changes, the bulk of coloured output, one after the other
// without a segment each: every run of plain text goes into the cells and
// every SGR into the pen as write() takes them. Stops before anything else,
// and after text that did not all go into the cells.
void EmulatedScreen::takeTextAndPens(std::string_view bytes, size_t& atOut, size_t& toVtermOut) {
    // (In locals: the stores into cells may be to anything, as far as the
    // compiler knows, so what it keeps in memory it reads back after each.)
    size_t at = atOut;
    size_t toVterm = toVtermOut;
    PlainTextGate::PenParameters parameters;
    while (at < bytes.size()) {
        auto c = static_cast<uint8_t>(bytes[at]);
        if (c >= 0x20 && c < 0x7F) {
            if (!gate_.plainAhead()) break;
            size_t end = gate_.takeRun(bytes, at);
            size_t length = end - at;
            if (directAhead_ && directColumn_ + length < static_cast<size_t>(columns_)) {
                // On from the text before it, left of the last column: what
                // putPlainText does then, without its loop.
                int row = directFrom_.row;
                int column = directColumn_;
                size_t cells = length - (aboveAsciiAt(bytes, end) ? 1 : 0);
                if (cells > 0)
                    putCharacters((*active())[row].write(column, column + static_cast<int>(cells)),
                                  bytes.substr(at, cells), pen_);
                changed_[row] = 1;
                directColumn_ = column + static_cast<int>(length);
                directLast_ = bytes[end - 1];
                directLastPen_ = pen_;
                directRunOpen_ = true;
                at = toVterm = end;
                continue;
            }
            size_t taken = putPlainText(bytes.substr(at, length), aboveAsciiAt(bytes, end));
            toVterm = at + taken;
            bool all = toVterm == end;
            at = end;
            if (!all) break;
        } else {
            size_t end = c == 0x1b ? gate_.penAt(bytes, at, parameters) : 0;
            if (end == 0 || !penHereKeepsCursor() || !applyPen(parameters)) break;
            gate_.takePen();
            directRunOpen_ = false;
            at = toVterm = end;
        }
    }
    atOut = at;
    toVtermOut = toVterm;
}

// SGR with more parameters than libvterm has room for, in parts that end
// between attributes (a colour's parameters stay together); a terminal
// takes them one after another all the same.
void EmulatedScreen::writePenInParts(const PlainTextGate::Sequence& sequence) {
    size_t count = sequence.argumentCount;
    size_t first = 0;
    size_t k = 0;
    while (k < count) {
        size_t next = k + 1;
        int value = sequence.arguments[k];
        if (sequence.more[k]) {
            while (next < count && sequence.more[next - 1]) ++next;
        } else if (value == 38 || value == 48 || value == 58) {
            // The colour's kind, and its index or its three values, go with it.
            int kind = next < count ? sequence.arguments[next] : -1;
            next = std::min(count, next + (kind == 5 ? 2 : kind == 2 ? 4 : 1));
        }
        if (next - first > PlainTextGate::Sequence::kMaxVtermArguments && k > first) {
            writeToVterm(sequence.text(first, k));
            first = k;
        }
        k = next;
    }
    writeToVterm(withoutBareColour(sequence.text(first, count)));
}

// DECSTR as xterm carries it out: the modes, margins, pen and character
// sets as after a reset, the cursor shown, and the saved cursor at home;
// the cursor, the tab stops, the lines and the screen stay.
void EmulatedScreen::softReset() {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    std::string out =
        "\x1b[?6l\x1b[r\x1b[?69l\x1b[4l\x1b[?7h\x1b[?1l\x1b>\x1b[?25h\x1b[0 q\x1b[0m"
        "\x1b(B\x1b)B\x1b*B\x1b+B\x0f\x1b~\x1b[H\x1b"
        "7";
    out += "\x1b[" + std::to_string(pos.row + 1) + ";" + std::to_string(pos.col + 1) + "H";
    writeToVterm(out);
    penAhead_ = false;
}

void EmulatedScreen::writeToVterm(std::string_view bytes) {
    if (directAhead_ && directRunOpen_ && !bytes.empty() &&
        static_cast<uint8_t>(bytes[0]) >= 0x80) {
        // The text goes on past ASCII: libvterm must see the last character
        // and what follows it in one run, as in the stream (a UTF-8
        // character cut off at a control is dropped only within a run).
        std::string run(1, directLast_);
        run += bytes;
        catchUpDirectText(false);
        vterm_input_write(vt_, run.data(), run.size());
        return;
    }
    catchUpDirectText(true);
    if (bytes.empty()) return;
    if (stringEscapeHeld_) {
        stringEscapeHeld_ = false;
        std::string withEscape = "\x1b";
        withEscape += bytes;
        vterm_input_write(vt_, withEscape.data(), withEscape.size());
        return;
    }
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

// libvterm's cursor goes to the last character put on the screen directly,
// and libvterm prints that one itself (with the pen it was put with; or the
// caller does, with what follows it), so that it is where and what libvterm
// would have printed last: the cell that combining marks and REP take up.
void EmulatedScreen::catchUpDirectText(bool printLast) {
    if (!directAhead_) return;
    directAhead_ = false;
    // CUF count, "ESC [ count C", and the character, in one write: built
    // from the end.
    char bytes[24];
    char* end = bytes + sizeof bytes;
    char* p = end;
    if (printLast) *--p = directLast_;
    int move = directColumn_ - 1 - directFrom_.col;
    if (move > 0) {
        *--p = 'C';
        for (int n = move; n > 0; n /= 10) *--p = static_cast<char>('0' + n % 10);
        *--p = '[';
        *--p = '\x1b';
    }
    if (p == end) return;
    CellPen pen = pen_;
    pen_ = directLastPen_;
    vterm_input_write(vt_, p, static_cast<size_t>(end - p));
    pen_ = pen;
}

// libvterm's REP moves its cursor on past each character it puts, and
// then waits to wrap wherever one more as wide would not fit after the
// cursor: past the last one it put, and for a character that marks make
// wider than two columns, before the last two columns.
void EmulatedScreen::wrapAfterRepeat() {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    if (!onScreen(pos) || pos.col + lastWidth_ < columns_) return;
    pendingWrap_ = true;
    pendingWrapAt_ = pos;
}

// SGR as libvterm takes it, for the parameters it is sure of (all of them,
// or nothing is applied): the pen changes here, and libvterm's own pen,
// which nothing else reads, is brought in line before it saves it.
bool EmulatedScreen::applyPen(std::string_view parameters) {
    PlainTextGate::PenParameters parsed;
    size_t count = 0;
    for (size_t i = 0; i <= parameters.size();) {
        if (count == PlainTextGate::PenParameters::kMax) return false;
        int value = -1;  // missing
        int digits = 0;
        for (; i < parameters.size() && parameters[i] != ';'; ++i) {
            if (parameters[i] < '0' || parameters[i] > '9' || ++digits > 3) return false;
            value = (value < 0 ? 0 : value * 10) + (parameters[i] - '0');
        }
        parsed.values[count++] = value;
        ++i;
    }
    parsed.count = count;
    return applyPen(parsed);
}

bool EmulatedScreen::applyPen(const PlainTextGate::PenParameters& parameters) {
    const int* values = parameters.values;
    size_t count = parameters.count;
    if (count == 1 && values[0] <= 0) {
        // The reset that ends most coloured words.
        pen_ = CellPen{};
        penAhead_ = true;
        return true;
    }
    // Changed where it is, and put back if a parameter is not sure: a pen
    // built aside and copied in whole is read back from the byte stores that
    // built it, which costs more than the rest.
    const CellPen before = pen_;
    CellPen& pen = pen_;
    auto indexed = [](int index) {
        return CellColour{CellColour::Kind::Indexed, static_cast<uint8_t>(index), 0, 0, 0};
    };
    for (size_t k = 0; k < count; ++k) {
        int v = values[k];
        // The colours and the reset, which most SGRs are, come first.
        auto in = [v](int first, int last) {
            return static_cast<unsigned>(v - first) <= static_cast<unsigned>(last - first);
        };
        if (in(30, 37) || in(90, 97)) {
            pen.foreground = indexed(v < 90 ? v - 30 : v - 82);
            continue;
        }
        if (in(40, 47) || in(100, 107)) {
            pen.background = indexed(v < 100 ? v - 40 : v - 92);
            continue;
        }
        if (v <= 0) {  // 0, or missing
            pen = CellPen{};
            continue;
        }
        if (in(10, 19)) continue;  // a font: not kept
        switch (v) {
            case 1:
            case 22:
                pen.bold = v == 1;
                break;
            case 3:
            case 23:
                pen.italic = v == 3;
                break;
            case 4:
            case 21:
            case 24:
                pen.underline = v == 4 ? 1 : v == 21 ? 2 : 0;
                break;
            case 5:
            case 25:
                pen.blink = v == 5;
                break;
            case 7:
            case 27:
                pen.reverse = v == 7;
                break;
            case 9:
            case 29:
                pen.strike = v == 9;
                break;
            case 39:
                pen.foreground = CellColour{};
                break;
            case 49:
                pen.background = CellColour{};
                break;
            case 38:
            case 48: {
                CellColour& colour = v == 38 ? pen.foreground : pen.background;
                auto present = [&](size_t from, size_t n) {
                    for (size_t j = from; j < from + n; ++j)
                        if (j >= count || values[j] < 0 || values[j] > 255) return false;
                    return true;
                };
                if (present(k + 1, 2) && values[k + 1] == 5) {
                    colour = indexed(values[k + 2]);
                    k += 2;
                } else if (present(k + 1, 4) && values[k + 1] == 2) {
                    colour = {CellColour::Kind::Rgb, 0, static_cast<uint8_t>(values[k + 2]),
                              static_cast<uint8_t>(values[k + 3]),
                              static_cast<uint8_t>(values[k + 4])};
                    k += 4;
                } else {
                    pen_ = before;
                    return false;
                }
                break;
            }
            default:
                pen_ = before;
                return false;
        }
    }
    penAhead_ = true;
    return true;
}

bool EmulatedScreen::endsWithCursorMotion(std::string_view bytes) {
    // The cursor movements that end a pending wrap even where they do not
    // move the cursor (any that moves it ends it through onMoveCursor).
    constexpr std::string_view kMotions = "ABCDEFGH`adefjk";
    bool motion = false;
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c != 0x1b) {
            // A character after the motion: it put its own pending wrap.
            if (c >= 0x20 && c != 0x7f) motion = false;
            ++i;
            continue;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = i + 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
            if (end >= bytes.size()) return motion;
            bool plain = std::all_of(bytes.begin() + static_cast<long>(i) + 2,
                                     bytes.begin() + static_cast<long>(end),
                                     [](char p) { return (p >= '0' && p <= '9') || p == ';'; });
            if (plain && kMotions.find(bytes[end]) != std::string_view::npos) motion = true;
            i = end + 1;
        } else if (i + 1 < bytes.size() && bytes[i + 1] == ']') {
            size_t end = bytes.find_first_of(std::string_view("\x07\x1b", 2), i + 2);
            if (end == std::string_view::npos) return motion;
            i = bytes[end] == '\x07' ? end + 1 : end + 2;
        } else {
            i += 2;
        }
    }
    return motion;
}

// Puts characters of a run of plain text into the cells where libvterm
// would, as long as no wrap can come into it: only left of the last column,
// on a line of single width, with no pending wrap (which libvterm keeps only
// in the last two columns). libvterm's cursor stays where the first one
// went until catchUpDirectText, so that text split by pen changes costs
// libvterm one cursor move and one character. Returns how many were taken.
// Where UTF-8 follows, the last character is left for libvterm to put into
// its cell: it takes that one and the marks after it as one character,
// which goes to the next line whole where it is too wide for the room left
// (and that cell keeps what it held).
size_t EmulatedScreen::putPlainText(std::string_view text, bool utf8Follows) {
    size_t done = 0;
    while (done < text.size()) {
        if (!directAhead_) {
            if (widthsChanged_) break;
            VTermPos pos;
            vterm_state_get_cursorpos(state_, &pos);
            if (!onScreen(pos) || vterm_state_get_lineinfo(state_, pos.row)->doublewidth) break;
            if (pos.col > columns_ - 3 || pendingWrap_) {
                // At the end of the line: libvterm wraps, and the rest goes
                // on on the next line.
                if (!printOne(text, done)) break;
                continue;
            }
            directAhead_ = true;
            directFrom_ = pos;
            directColumn_ = pos.col;
        }
        size_t room = static_cast<size_t>(columns_ - 1 - directColumn_);
        if (room == 0) {
            if (!printOne(text, done)) break;
            continue;
        }
        size_t count = std::min(text.size() - done, room);
        size_t put = count - (utf8Follows && done + count == text.size() ? 1 : 0);
        if (put > 0) {
            ScreenCell* cells = (*active())[directFrom_.row].write(
                directColumn_, directColumn_ + static_cast<int>(put));
            putCharacters(cells, text.substr(done, put), pen_);
        }
        changed_[directFrom_.row] = 1;
        done += count;
        directColumn_ += static_cast<int>(count);
        directLast_ = text[done - 1];
        directLastPen_ = pen_;
        directRunOpen_ = true;
    }
    return done;
}

// Has libvterm print the next character of a run, unless it is the last:
// that one goes on with the bytes after it, as in the stream (in the last
// column libvterm joins a combining mark to it only within one write).
bool EmulatedScreen::printOne(std::string_view text, size_t& done) {
    if (done + 1 >= text.size()) return false;
    writeToVterm(text.substr(done, 1));
    ++done;
    return true;
}

void EmulatedScreen::resize(int rows, int columns) {
    rows = std::max(1, rows);
    columns = std::max(1, columns);
    if (rows == rows_ && columns == columns_) return;
    // libvterm's cursor where the stream has it, before it moves.
    catchUpDirectText(true);
    bool smaller = rows < rows_ || columns < columns_;
    pendingDrop_ = std::max(0, cursorRow() - (rows - 1));
    for (Grid* grid : {&normalGrid_, &alternateGrid_}) {
        std::vector<Row>& lines = grid->rows();
        if (grid == active() && pendingDrop_ > 0) {
            lines.erase(lines.begin(), lines.begin() + pendingDrop_);
        }
        lines.resize(rows, Row(columns));
        for (Row& row : lines) row.resize(columns);
    }
    rows_ = rows;
    columns_ = columns;
    pendingWrap_ = false;
    changed_.assign(rows_, 1);
    vterm_set_size(vt_, rows, columns);
    pendingDrop_ = 0;
    widthsChanged_ = true;
    if (smaller) fitToSmallerScreen();
}

// libvterm keeps what no longer fits a smaller screen: the top of a scroll
// region, which it then scrolls by a negative number of lines, and a saved
// cursor, which it puts back off the screen and then reads and writes the
// width of a line past its lines. As xterm does after a resize, the region
// becomes the whole screen and origin mode goes off; the saved cursor is
// brought onto the screen (restored, moved in by a control sequence, saved
// again); the cursor, its look and the pen stay as they were. (A string in
// progress is ended for that, and one begun again: what it says is not
// shown.)
void EmulatedScreen::fitToSmallerScreen() {
    CellPen pen = pen_;
    bool visible = cursorVisible_;
    bool blink = cursorBlink_;
    int shape = cursorShape_;
    bool inString = gate_.inString();
    std::string out = inString ? std::string(kCancel) : std::string();
    out +=
        "\x1b[?6l\x1b[r\x1b"
        "8\x1b[c\x1b"
        "7";
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    if (shape >= VTERM_PROP_CURSORSHAPE_BLOCK && shape <= VTERM_PROP_CURSORSHAPE_BAR_LEFT)
        out += "\x1b[" + std::to_string(shape * 2) + " q";
    out += blink ? "\x1b[?12h" : "\x1b[?12l";
    out += sgrFor(pen);
    out +=
        "\x1b[" + std::to_string(cursorRow() + 1) + ";" + std::to_string(cursorColumn() + 1) + "H";
    if (inString) out += "\x1b]";
    vterm_input_write(vt_, out.data(), out.size());
    gate_.originOff();
    penAhead_ = false;
    widthsChanged_ = true;
}

int EmulatedScreen::onSetLineInfo(int, const VTermLineInfo* now, const VTermLineInfo* before,
                                  void* user) {
    EmulatedScreen& s = *self(user);
    if (!now || !before || now->doublewidth != before->doublewidth) s.widthsChanged_ = true;
    // Counted up for every line that becomes double width, down only when
    // one is seen to stop (lines scrolled off are not seen): never fewer.
    if (now && now->doublewidth && !(before && before->doublewidth)) ++s.doubleWidthLines_;
    if (now && !now->doublewidth && before && before->doublewidth && s.doubleWidthLines_ > 0)
        --s.doubleWidthLines_;
    return 1;
}

// libvterm moves the widths of lines that scroll (or are inserted or
// deleted) with them, and leaves those that should come in blank as they
// were, without a word: the line under the cursor may have changed its
// width, and the lines of double width are counted again.
void EmulatedScreen::lineWidthsMoved() {
    widthsChanged_ = true;
    doubleWidthLines_ = 0;
    for (int r = 0; r < rows_; ++r) {
        const VTermLineInfo* line = vterm_state_get_lineinfo(state_, r);
        if (line && line->doublewidth) ++doubleWidthLines_;
    }
}

int EmulatedScreen::onResize(int, int, VTermPos* delta, void* user) {
    if (delta) delta->row -= self(user)->pendingDrop_;
    return 1;
}

void EmulatedScreen::setCell(int row, int column, const ScreenCell& cell) {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
    *(*active())[row].write(column, column + 1) = cell;
    changed_[row] = 1;
}

int EmulatedScreen::cursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return std::clamp(pos.row, 0, rows_ - 1);
}

int EmulatedScreen::cursorColumn() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return std::clamp(pos.col, 0, columns_ - 1);
}

std::vector<uint8_t> EmulatedScreen::takeChangedRows() {
    std::vector<uint8_t> taken(rows_, 0);
    taken.swap(changed_);
    return taken;
}

void EmulatedScreen::markAllChanged() {
    std::fill(changed_.begin(), changed_.end(), 1);
}

void EmulatedScreen::markRows(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, rows_);
    if (first < last) std::fill(changed_.begin() + first, changed_.begin() + last, 1);
}

ScreenCell EmulatedScreen::blankCell() const {
    ScreenCell blank;
    // Erasing fills with the current background colour, as xterm does.
    blank.pen.background = pen_.background;
    return blank;
}

void EmulatedScreen::clearRect(const VTermRect& rect) {
    ScreenCell blank = blankCell();
    Grid& grid = *active();
    int endRow = std::min(rect.end_row, rows_);
    int endCol = std::min(rect.end_col, columns_);
    int startCol = std::max(rect.start_col, 0);
    for (int r = std::max(rect.start_row, 0); r < endRow; ++r) {
        Row& row = grid[r];
        if (startCol == 0 && endCol == columns_) {
            row.clear(blank);
        } else if (startCol < endCol) {
            std::fill_n(row.write(startCol, endCol), endCol - startCol, blank);
        }
    }
    markRows(rect.start_row, rect.end_row);
}

int EmulatedScreen::onPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    EmulatedScreen& s = *self(user);
    s.lastWidth_ = info->width;
    if (info->width < 0 && s.penAhead_) s.syncPenInText();
    if (!s.onScreen(pos)) return 1;
    int width = std::clamp(info->width, 1, 2);
    bool rightHalf = width == 2 && pos.col + 1 < s.columns_;
    ScreenCell* at = (*s.active())[pos.row].write(pos.col, pos.col + (rightHalf ? 2 : 1));
    ScreenCell& cell = at[0];
    // Field by field: building a whole cell and copying it costs more than
    // the rest of the glyph.
    const uint32_t* chars = info->chars;
    cell.chars[0] = chars[0];
    cell.chars[1] = chars[0] != 0 ? chars[1] : 0;
    cell.chars[2] = cell.chars[1] != 0 ? chars[2] : 0;
    cell.pen = s.pen_;
    cell.width = static_cast<uint8_t>(width);
    if (rightHalf) {
        ScreenCell& right = at[1];
        right.chars[0] = ScreenCell::kRightHalf;
        right.chars[1] = right.chars[2] = 0;
        right.pen = s.pen_;
        right.width = 1;
    }
    s.changed_[pos.row] = 1;
    // The cursor stays on the character; the library reports that move at
    // the end of the run. (A character with marks that libvterm counts as
    // wide takes more than two columns there.)
    s.pendingWrap_ = pos.col + std::max<int>(info->width, cell.width) >= s.columns_;
    s.pendingWrapAt_ = pos;
    return 1;
}

int EmulatedScreen::onMoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
    EmulatedScreen& s = *self(user);
    s.cursorVisible_ = visible != 0;
    s.widthsChanged_ = false;
    if (pos.row != s.pendingWrapAt_.row || pos.col != s.pendingWrapAt_.col) s.pendingWrap_ = false;
    return 1;
}

int EmulatedScreen::onScrollRect(VTermRect rect, int downward, int rightward, void* user) {
    EmulatedScreen& s = *self(user);
    if (s.doubleWidthLines_ > 0) s.lineWidthsMoved();
    Grid& grid = *s.active();
    rect.start_row = std::max(rect.start_row, 0);
    rect.end_row = std::min(rect.end_row, s.rows_);
    rect.start_col = std::max(rect.start_col, 0);
    rect.end_col = std::min(rect.end_col, s.columns_);
    int height = rect.end_row - rect.start_row;
    int width = rect.end_col - rect.start_col;
    if (height <= 0 || width <= 0) return 1;
    if (std::abs(downward) >= height || std::abs(rightward) >= width) {
        s.clearRect(rect);
        return 1;
    }
    ScreenCell blank = s.blankCell();
    if (rightward == 0 && rect.start_col == 0 && rect.end_col == s.columns_ && height == s.rows_) {
        // The whole screen: turn the ring and blank the rows that come in.
        if (downward > 0) {
            grid.rotateUp(downward);
            for (int r = height - downward; r < height; ++r) grid[r].clear(blank);
        } else {
            grid.rotateDown(-downward);
            for (int r = 0; r < -downward; ++r) grid[r].clear(blank);
        }
    } else if (rightward == 0 && rect.start_col == 0 && rect.end_col == s.columns_) {
        // Whole lines: rotate the rows and blank the ones that come in.
        std::vector<Row>& lines = grid.rows();
        auto first = lines.begin() + rect.start_row;
        auto last = lines.begin() + rect.end_row;
        if (downward > 0) {
            std::rotate(first, first + downward, last);
            for (auto it = last - downward; it != last; ++it) it->clear(blank);
        } else {
            std::rotate(first, last + downward, last);
            for (auto it = first; it != first - downward; ++it) it->clear(blank);
        }
    } else {
        // Inserted or deleted characters, or a part of the lines: from a copy.
        std::vector<Row>& lines = grid.rows();
        for (int r = rect.start_row; r < rect.end_row; ++r) lines[r].settle();
        std::vector<Row> copy(lines.begin() + rect.start_row, lines.begin() + rect.end_row);
        for (int r = rect.start_row; r < rect.end_row; ++r) {
            ScreenCell* cells = grid[r].write(rect.start_col, rect.end_col) - rect.start_col;
            for (int c = rect.start_col; c < rect.end_col; ++c) {
                int sr = r + downward;
                int sc = c + rightward;
                bool inside = sr >= rect.start_row && sr < rect.end_row && sc >= rect.start_col &&
                              sc < rect.end_col;
                cells[c] = inside ? copy[sr - rect.start_row].at(sc) : blank;
            }
        }
    }
    s.markRows(rect.start_row, rect.end_row);
    return 1;
}

int EmulatedScreen::onMoveRect(VTermRect dest, VTermRect src, void* user) {
    EmulatedScreen& s = *self(user);
    Grid& grid = *s.active();
    int height = src.end_row - src.start_row;
    int width = src.end_col - src.start_col;
    std::vector<std::vector<ScreenCell>> copy;
    for (int r = 0; r < height; ++r) {
        const Row& from = grid[src.start_row + r];
        std::vector<ScreenCell>& cells = copy.emplace_back();
        for (int c = src.start_col; c < src.start_col + width; ++c) cells.push_back(from.at(c));
    }
    for (int r = 0; r < height; ++r) {
        std::copy(copy[r].begin(), copy[r].end(),
                  grid[dest.start_row + r].write(dest.start_col, dest.start_col + width));
    }
    s.markRows(dest.start_row, dest.end_row);
    return 1;
}

int EmulatedScreen::onErase(VTermRect rect, int, void* user) {
    self(user)->clearRect(rect);
    return 1;
}

int EmulatedScreen::onInitPen(void* user) {
    self(user)->pen_ = CellPen{};
    return 1;
}

int EmulatedScreen::onSetPenAttr(VTermAttr attr, VTermValue* val, void* user) {
    CellPen& pen = self(user)->pen_;
    switch (attr) {
        case VTERM_ATTR_BOLD:
            pen.bold = val->boolean != 0;
            break;
        case VTERM_ATTR_UNDERLINE:
            pen.underline = static_cast<uint8_t>(val->number);
            break;
        case VTERM_ATTR_ITALIC:
            pen.italic = val->boolean != 0;
            break;
        case VTERM_ATTR_BLINK:
            pen.blink = val->boolean != 0;
            break;
        case VTERM_ATTR_REVERSE:
            pen.reverse = val->boolean != 0;
            break;
        case VTERM_ATTR_STRIKE:
            pen.strike = val->boolean != 0;
            break;
        case VTERM_ATTR_FOREGROUND:
            setColour(pen.foreground, val->color, true);
            break;
        case VTERM_ATTR_BACKGROUND:
            setColour(pen.background, val->color, false);
            break;
        default:
            break;
    }
    return 1;
}

int EmulatedScreen::onSetTermProp(VTermProp prop, VTermValue* val, void* user) {
    EmulatedScreen& s = *self(user);
    switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            s.cursorVisible_ = val->boolean != 0;
            break;
        case VTERM_PROP_CURSORBLINK:
            s.cursorBlink_ = val->boolean != 0;
            break;
        case VTERM_PROP_CURSORSHAPE:
            s.cursorShape_ = val->number;
            break;
        case VTERM_PROP_ALTSCREEN: {
            bool on = val->boolean != 0;
            if (on == s.alternate_) break;
            s.alternate_ = on;
            if (on) {
                for (Row& row : s.alternateGrid_.rows()) row.clear(ScreenCell{});
            }
            s.markAllChanged();
            break;
        }
        default:
            break;
    }
    return 1;
}

std::string EmulatedScreen::sgrFor(const CellPen& pen) {
    std::string out = "\x1b[0";
    if (pen.bold) out += ";1";
    if (pen.italic) out += ";3";
    if (pen.underline == 1) out += ";4";
    if (pen.underline == 2) out += ";21";
    if (pen.underline == 3) out += ";4:3";
    if (pen.blink) out += ";5";
    if (pen.reverse) out += ";7";
    if (pen.strike) out += ";9";
    appendColour(out, pen.foreground, true);
    appendColour(out, pen.background, false);
    out += 'm';
    return out;
}

std::string EmulatedScreen::paintRows(int first, int last) const {
    std::string out;
    first = std::max(first, 0);
    last = std::min(last, rows_);
    const Grid& grid = *active();
    CellPen current;
    bool penKnown = false;
    for (int r = first; r < last; ++r) {
        out += "\x1b[" + std::to_string(r + 1) + ";1H";
        // Cells never written at the end of the row are cleared rather than
        // written as blanks, so that the terminal holds them as it did.
        int end = columns_;
        while (end > 0 && grid[r].at(end - 1).chars[0] == 0 && grid[r].at(end - 1).pen == CellPen{})
            --end;
        for (int c = 0; c < end; ++c) {
            const ScreenCell& cell = grid[r].at(c);
            if (cell.chars[0] == ScreenCell::kRightHalf) continue;
            if (cell.width == 2 && c + 1 >= columns_) {
                // Half a wide character at the edge: a terminal shows a blank there.
                out += ' ';
                continue;
            }
            if (!penKnown || !(cell.pen == current)) {
                out += sgrFor(cell.pen);
                current = cell.pen;
                penKnown = true;
            }
            if (cell.chars[0] == 0) {
                out += ' ';
                continue;
            }
            for (char32_t ch : cell.chars) {
                if (ch == 0) break;
                out += utf8Encode(ch);
            }
        }
        if (end < columns_) {
            out += "\x1b[0m\x1b[K";
            current = CellPen{};
            penKnown = true;
        }
    }
    out += "\x1b[0m";
    return out;
}

}  // namespace pc
