#include "host/session/terminal_modes.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "host/session/byte_words.h"

namespace pc {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kShiftOut = '\x0e';
constexpr char kShiftIn = '\x0f';
constexpr int kMouseModes[] = {9, 1000, 1001, 1002, 1003, 1005, 1006, 1015, 1016};

enum class State { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape, Utf8 };

// Whether a byte ends a run of ASCII text and C0 controls: ESC, SO, SI and
// every byte above ASCII.
bool endsRun(unsigned char b) {
    return b >= 0x80 || b == 0x1B || b == 0x0E || b == 0x0F;
}

// The first position from `from` of a byte that ends a run, or the end. The
// bulk of a program's output is such runs: eight bytes are looked at a time.
inline size_t runEnd(std::string_view bytes, size_t from) {
    using namespace byte_words;
    return findStop<true>(
        bytes, from,
        [](uint64_t word) {
            return (word & kHighs) | equal(word, 0x1B) | equal(word & ~kOnes, 0x0E);
        },
        [](unsigned char b) { return endsRun(b); });
}

// Whether a control sequence with this final byte may change a mode kept
// here; most (the pen, the cursor's moves) do not.
constexpr bool mayChangeModes(char final) {
    return final == 'h' || final == 'l' || final == 'r' || final == 'q' || final == 'p' ||
           final == 'u';
}

// Whether a complete sequence the walk found may change the modes: control
// sequences whose final byte does not cannot.
bool givenToModes(std::string_view bytes, size_t start, size_t end) {
    return !(end - start > 2 && bytes[start + 1] == '[' && !mayChangeModes(bytes[end - 1]));
}

// Whether a byte does anything inside a control sequence: a final byte ends
// it, ESC begins another, CAN and SUB cancel it; the rest (parameters,
// intermediates, other controls) only go on.
bool actsInCsi(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || b == 0x1B || b == 0x18 || b == 0x1A;
}

// The first position from `from` of a byte that acts in a control sequence,
// or the end. Parameters (0x30 to 0x3F) are passed over eight at a time.
inline size_t csiEnd(std::string_view bytes, size_t from) {
    using namespace byte_words;
    // Marks every byte that is not a parameter; those are checked one by one.
    return findStop<false>(
        bytes, from,
        [](uint64_t word) { return nonZero((word ^ (0x30 * kOnes)) & (0xF0 * kOnes)); },
        [](unsigned char b) { return actsInCsi(b); });
}

// Whether a byte does anything inside a string: BEL ends it, ESC may, CAN
// and SUB cancel it.
bool actsInString(unsigned char b) {
    return b == 0x07 || b == 0x1B || b == 0x18 || b == 0x1A;
}

// Walks bytes as a terminal's parser does; calls onSequence(start, end) for
// each complete escape sequence or SO/SI, and onBoundary(end) after each
// complete character or sequence (after a run of ASCII, only at its end).
template <typename Sequence, typename Boundary>
void walk(std::string_view bytes, Sequence onSequence, Boundary onBoundary) {
    State state = State::Ground;
    size_t start = 0;
    int utf8Left = 0;
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        switch (state) {
            case State::Ground:
                if (b == 0x1B) {
                    start = i;
                    state = State::Escape;
                    // Most are control sequences: their "[" is taken here.
                    if (i + 1 < n && bytes[i + 1] == '[') {
                        state = State::Csi;
                        ++i;
                    }
                    continue;
                }
                if (b >= 0xC2 && b <= 0xF4) {
                    utf8Left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
                    state = State::Utf8;
                    continue;
                }
                if (b == 0x0E || b == 0x0F) {
                    onSequence(i, i + 1);
                } else {
                    // A run of ASCII text and controls: a boundary after
                    // every byte, so only the last one is told.
                    i = runEnd(bytes, i + 1) - 1;
                }
                onBoundary(i + 1);
                continue;
            case State::Utf8:
                if ((b & 0xC0) == 0x80) {
                    if (--utf8Left == 0) {
                        state = State::Ground;
                        onBoundary(i + 1);
                    }
                    continue;
                }
                // A broken character: the terminal shows a replacement and starts again here.
                state = State::Ground;
                --i;
                onBoundary(i + 1);
                continue;
            case State::Escape:
                if (b == '[') {
                    state = State::Csi;
                } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
                    state = State::String;
                } else if (b >= 0x20 && b <= 0x2F) {
                    state = State::EscapeIntermediate;
                } else if (b >= 0x30 && b <= 0x7E) {
                    state = State::Ground;
                    onSequence(start, i + 1);
                    onBoundary(i + 1);
                } else if (b == 0x1B) {
                    start = i;
                } else if (b == 0x18 || b == 0x1A) {
                    state = State::Ground;
                    onBoundary(i + 1);
                }
                continue;
            case State::EscapeIntermediate:
                if (b >= 0x20 && b <= 0x2F) continue;
                state = State::Ground;
                if (b >= 0x30 && b <= 0x7E) onSequence(start, i + 1);
                onBoundary(i + 1);
                continue;
            case State::Csi:
                i = csiEnd(bytes, i);
                if (i == n) return;
                b = static_cast<unsigned char>(bytes[i]);
                if (b >= 0x40 && b <= 0x7E) {
                    state = State::Ground;
                    onSequence(start, i + 1);
                    onBoundary(i + 1);
                } else if (b == 0x1B) {
                    state = State::Escape;
                    start = i;
                } else {
                    state = State::Ground;
                    onBoundary(i + 1);
                }
                continue;
            case State::String:
                while (!actsInString(b) && ++i < n) b = static_cast<unsigned char>(bytes[i]);
                if (i == n) return;
                if (b == 0x07) {
                    state = State::Ground;
                    onSequence(start, i + 1);
                    onBoundary(i + 1);
                } else if (b == 0x1B) {
                    state = State::StringEscape;
                } else {
                    state = State::Ground;
                    onBoundary(i + 1);
                }
                continue;
            case State::StringEscape:
                if (b == '\\') {
                    state = State::Ground;
                    onSequence(start, i + 1);
                    onBoundary(i + 1);
                } else {
                    // ESC ends the string and starts a new sequence: take
                    // this byte again as the one after that ESC.
                    onBoundary(i - 1);
                    start = i - 1;
                    state = State::Escape;
                    --i;
                }
                continue;
        }
    }
}

std::vector<int> numbers(std::string_view params) {
    std::vector<int> out;
    size_t i = 0;
    while (i <= params.size()) {
        size_t end = params.find_first_of(";:", i);
        if (end == std::string_view::npos) end = params.size();
        int value = 0;
        std::from_chars(params.data() + i, params.data() + end, value);
        out.push_back(value);
        i = end + 1;
    }
    return out;
}

std::string privateMode(int mode, bool on) {
    return "\x1b[?" + std::to_string(mode) + (on ? "h" : "l");
}

}  // namespace

void TerminalModes::reset() {
    unsigned switches = screenSwitches_;
    unsigned resets = fullResets_;
    *this = TerminalModes{};
    screenSwitches_ = switches;
    fullResets_ = resets;
}

void TerminalModes::fitToSmallerScreen() {
    top_ = bottom_ = 0;
    origin_ = false;
}

void TerminalModes::apply(std::string_view seq) {
    if (seq.empty()) return;
    if (seq[0] == kShiftOut) {
        shiftedOut_ = true;
        return;
    }
    if (seq[0] == kShiftIn) {
        shiftedOut_ = false;
        return;
    }
    if (seq.size() < 2 || seq[0] != kEsc) return;
    switch (seq[1]) {
        case '[':
            applyCsi(seq.substr(2));
            return;
        case '=':
            keypad_ = true;
            return;
        case '>':
            keypad_ = false;
            return;
        case 'c':
            reset();
            ++fullResets_;
            return;
        case '(':
            if (seq.size() == 3) g0_ = seq[2];
            return;
        case ')':
            if (seq.size() == 3) g1_ = seq[2];
            return;
        default:
            return;
    }
}

void TerminalModes::setPrivateMode(int mode, bool on) {
    switch (mode) {
        case 1:
            cursorKeys_ = on;
            return;
        case 6:
            origin_ = on;
            return;
        case 7:
            autowrap_ = on;
            return;
        case 1004:
            focus_ = on;
            return;
        case 2004:
            paste_ = on;
            return;
        case 47:
        case 1047:
        case 1049:
            ++screenSwitches_;
            return;
        default:
            break;
    }
    if (std::find(std::begin(kMouseModes), std::end(kMouseModes), mode) != std::end(kMouseModes)) {
        if (on) {
            mouse_.insert(mode);
        } else {
            mouse_.erase(mode);
        }
    }
}

void TerminalModes::applyCsi(std::string_view body) {
    if (body.empty()) return;
    char final = body.back();
    if (!mayChangeModes(final)) return;
    body.remove_suffix(1);
    char leader = 0;
    if (!body.empty() && body[0] >= '<' && body[0] <= '?') {
        leader = body[0];
        body.remove_prefix(1);
    }
    size_t paramsEnd = body.find_first_not_of("0123456789;:");
    std::string_view params = body.substr(0, paramsEnd);
    std::string_view intermediates =
        paramsEnd == std::string_view::npos ? std::string_view{} : body.substr(paramsEnd);
    std::vector<int> args = numbers(params);

    if (intermediates.empty() && (final == 'h' || final == 'l')) {
        bool on = final == 'h';
        for (int mode : args) {
            if (leader == '?') {
                setPrivateMode(mode, on);
            } else if (leader == 0 && mode == 4) {
                insert_ = on;
            }
        }
        return;
    }
    if (leader == 0 && intermediates.empty() && final == 'r') {
        top_ = args.size() > 0 ? args[0] : 0;
        bottom_ = args.size() > 1 ? args[1] : 0;
        if (top_ <= 1 && bottom_ == 0) top_ = 0;
        return;
    }
    if (leader == 0 && intermediates == " " && final == 'q') {
        cursorStyle_ = args.empty() ? 0 : args[0];
        return;
    }
    if (leader == 0 && intermediates == "!" && final == 'p') {
        // Soft reset (the cursor's style back to the terminal's own, as xterm does).
        cursorKeys_ = keypad_ = origin_ = insert_ = false;
        autowrap_ = true;
        cursorStyle_ = -1;
        top_ = bottom_ = 0;
        g0_ = g1_ = 'B';
        shiftedOut_ = false;
        return;
    }
    if (final == 'u' && intermediates.empty()) {
        int value = args.empty() ? 0 : args[0];
        if (leader == '>') {
            keyboardStack_.push_back(value);
        } else if (leader == '<') {
            int count = std::max(1, value);
            for (int i = 0; i < count && !keyboardStack_.empty(); ++i) keyboardStack_.pop_back();
        } else if (leader == '=') {
            int mode = args.size() > 1 ? args[1] : 1;
            int current = keyboardFlags();
            int flags = mode == 1 ? value : mode == 2 ? (current | value) : (current & ~value);
            if (keyboardStack_.empty()) {
                keyboardStack_.push_back(flags);
            } else {
                keyboardStack_.back() = flags;
            }
        }
    }
}

std::string TerminalModes::restoreBytes() const {
    std::string out;
    out += privateMode(1, cursorKeys_);
    out += keypad_ ? "\x1b=" : "\x1b>";
    out += privateMode(7, autowrap_);
    out += insert_ ? "\x1b[4h" : "\x1b[4l";
    out += privateMode(2004, paste_);
    out += privateMode(1004, focus_);
    for (int mode : mouse_) out += privateMode(mode, true);
    if (cursorStyle_ >= 0) out += "\x1b[" + std::to_string(cursorStyle_) + " q";
    out += charsetBytes();
    if (top_ > 0 || bottom_ > 0) {
        out += "\x1b[" + std::to_string(std::max(top_, 1)) + ";" +
               (bottom_ > 0 ? std::to_string(bottom_) : std::string{}) + "r";
    }
    out += privateMode(6, origin_);
    return out;
}

std::string TerminalModes::charsetBytes() const {
    return std::string("\x1b(") + g0_ + "\x1b)" + g1_ + (shiftedOut_ ? kShiftOut : kShiftIn);
}

std::string TerminalModes::plainBytes() {
    std::string out = "\x1b[?6l\x1b[r\x1b[4l\x1b[?7h\x1b[?2004l\x1b[?1004l";
    for (int mode : kMouseModes) out += privateMode(mode, false);
    out += "\x1b(B\x1b)B\x0f\x1b[0m";
    return out;
}

// Out of the walk, so that the walk's test of each sequence is made in it.
void OutputScanner::applySequence(std::string_view bytes, size_t start, size_t end,
                                  TerminalModes& modes, std::vector<ScreenSwitch>* switches) {
    unsigned switchesBefore = modes.screenSwitches();
    unsigned resetsBefore = modes.fullResets();
    modes.apply(bytes.substr(start, end - start));
    if (switches &&
        (modes.screenSwitches() != switchesBefore || modes.fullResets() != resetsBefore)) {
        switches->push_back({start, end, modes, modes.fullResets() != resetsBefore});
    }
}

size_t OutputScanner::boundary(std::string_view bytes, size_t limit, std::vector<Span>* sequences) {
    std::string_view window = bytes.substr(0, std::min(limit, bytes.size()));
    size_t last = 0;
    if (sequences) {
        sequences->clear();
        walk(
            window,
            [&](size_t start, size_t end) {
                if (givenToModes(window, start, end)) sequences->push_back({start, end});
            },
            [&](size_t end) { last = end; });
    } else {
        walk(
            window, [](size_t, size_t) {}, [&](size_t end) { last = end; });
    }
    if (last == 0 && window.size() >= kMaxSequence) return window.size();
    return last;
}

void OutputScanner::track(std::string_view bytes, TerminalModes& modes,
                          std::vector<ScreenSwitch>* switches) {
    // Only sequences can change modes: skip the text before the first one quickly.
    size_t first = runEnd(bytes, 0);
    while (first < bytes.size() && static_cast<unsigned char>(bytes[first]) >= 0x80)
        first = runEnd(bytes, first + 1);
    if (first == bytes.size()) return;
    std::string_view rest = bytes.substr(first);
    walk(
        rest,
        [&](size_t start, size_t end) {
            if (givenToModes(rest, start, end))
                applySequence(bytes, first + start, first + end, modes, switches);
        },
        [](size_t) {});
}

void OutputScanner::trackFound(std::string_view bytes, const std::vector<Span>& sequences,
                               TerminalModes& modes, std::vector<ScreenSwitch>* switches) {
    for (const Span& s : sequences) {
        if (s.end <= bytes.size()) applySequence(bytes, s.start, s.end, modes, switches);
    }
}

}  // namespace pc
