#include "host/session/plain_text_gate.h"

#include <algorithm>

#include "host/session/byte_words.h"

namespace pc {

namespace {

bool printableAscii(uint8_t c) {
    return c >= 0x20 && c < 0x7F;
}

bool intermediate(uint8_t c) {
    return c >= 0x20 && c <= 0x2F;
}

// The end of a run of printable ASCII that starts at `from`, looked at eight
// bytes at a time (a run of text is mostly a line).
size_t printableEnd(std::string_view bytes, size_t from) {
    using namespace byte_words;
    return findStop<true>(
        bytes, from,
        [](uint64_t word) { return (word & kHighs) | below(word, 0x20) | equal(word, 0x7F); },
        [](unsigned char c) { return !printableAscii(c); });
}

}  // namespace

std::string PlainTextGate::Sequence::text(size_t first, size_t last) const {
    std::string out = "\x1b";
    auto put = [&](const uint8_t* bytes, uint8_t count) {
        // Two stand for any more: libvterm takes a sequence with more than
        // one as none it knows.
        for (uint8_t k = 0; k < count && k < 2; ++k) out += static_cast<char>(bytes[k]);
    };
    if (!csi) {
        put(intermediates, intermediateCount);
        out += static_cast<char>(final);
        return out;
    }
    out += '[';
    put(leaders, leaderCount);
    if (last == 0 || last > argumentCount) last = argumentCount;
    if (last > first + kMaxVtermArguments) last = first + kMaxVtermArguments;
    for (size_t k = first; k < last; ++k) {
        if (k > first) out += more[k - 1] ? ':' : ';';
        if (arguments[k] >= 0) out += std::to_string(arguments[k]);
    }
    put(intermediates, intermediateCount);
    out += static_cast<char>(final);
    return out;
}

size_t PlainTextGate::takeRun(std::string_view bytes, size_t from) {
    run_ = Run::Gl;
    afterGraphic_ = true;
    return printableEnd(bytes, from);
}

size_t PlainTextGate::penAt(std::string_view bytes, size_t from, PenParameters& parameters) const {
    const char* p = bytes.data() + from;
    const char* end = bytes.data() + bytes.size();
    if (parser_ != Parser::Normal || end - p < 3 || p[0] != '\x1b' || p[1] != '[') return 0;
    p += 2;
    if (end - p >= 2 && (p[0] == 'm' || (p[0] == '0' && p[1] == 'm'))) {
        // The reset that ends most coloured words.
        parameters.values[0] = p[0] == 'm' ? -1 : 0;
        parameters.count = 1;
        return static_cast<size_t>(p + (p[0] == 'm' ? 1 : 2) - bytes.data());
    }
    auto digit = [&](int& value) {
        if (p == end || *p < '0' || *p > '9') return false;
        value = value * 10 + (*p++ - '0');
        return true;
    };
    size_t count = 0;
    for (;;) {
        // Up to three digits (a fourth is more than the screen takes
        // itself: it is neither ";" nor "m").
        int value = 0;
        bool given = digit(value);
        if (given && digit(value)) digit(value);
        if (p == end) return 0;
        parameters.values[count++] = given ? value : -1;
        if (*p == 'm') break;
        if (*p != ';' || count == PenParameters::kMax) return 0;
        ++p;
    }
    parameters.count = count;
    return static_cast<size_t>(p + 1 - bytes.data());
}

PlainTextGate::Segment PlainTextGate::next(std::string_view bytes) {
    size_t n = bytes.size();
    size_t i = 0;
    if (n > 0 && printableAscii(static_cast<uint8_t>(bytes[0])) && plainHere()) {
        i = printableEnd(bytes, 0);
        run_ = Run::Gl;
        afterGraphic_ = true;
        return {i, true};
    }
    size_t escapeAt = std::string_view::npos;
    while (i < n) {
        auto c = static_cast<uint8_t>(bytes[i]);
        if (parser_ == Parser::EscapeInString && c < 0x20 && c != 0x1B && c != 0x18 && c != 0x1A &&
            c != 0x00) {
            parser_ = Parser::Normal;
            endRun();
            return {i, false, Ending::Cancel, i, false};
        }
        if (c == 0x1B && inSequence() && !sequence_.exact()) {
            // This ESC cancels the sequence in progress, which libvterm has
            // not had: it is told that one ended, and the ESC begins anew.
            parser_ = Parser::Normal;
            sequence_.completed = false;
            return {i, false, Ending::Rewritten, escapeAt, !escapeFromNormal_};
        }
        // A whole control sequence that changes nothing followed here (the
        // pen, the cursor: the bulk of coloured output) at once, as long as
        // libvterm can take it as it is.
        if (c == 0x1B && i + 2 < n && bytes[i + 1] == '[' && parser_ != Parser::String &&
            parser_ != Parser::EscapeInString) {
            size_t j = i + 2;
            size_t separators = 0;
            int digits = 0;
            for (; j < n; ++j) {
                char b = bytes[j];
                if (b >= '0' && b <= '9') {
                    ++digits;
                } else if (b == ';' || b == ':') {
                    digits = 0;
                    ++separators;
                } else {
                    break;
                }
                if (digits > 4) break;
            }
            auto final = j < n ? static_cast<uint8_t>(bytes[j]) : 0;
            if (final >= 0x40 && final <= 0x7E && final != 'h' && final != 'l' && final != 'b' &&
                separators < Sequence::kMaxVtermArguments) {
                bool fromNormal = parser_ == Parser::Normal;
                parser_ = Parser::Normal;
                endRun();
                afterGraphic_ = false;
                if (final == 'm') return {j + 1, false, Ending::Pen, i, !fromNormal};
                i = j + 1;
                continue;
            }
        }
        if (i > 0 && parser_ == Parser::Normal && run_ == Run::None && printableAscii(c) &&
            plainHere())
            break;
        if (c == 0x1B) escapeAt = i;
        take(c);
        ++i;
        if (completed_ != Ending::Nothing) {
            Ending ending = completed_;
            completed_ = Ending::Nothing;
            return {i, false, ending, escapeAt, !escapeFromNormal_};
        }
    }
    return {i, false};
}

void PlainTextGate::reset() {
    parser_ = Parser::Normal;
    run_ = Run::None;
    decoders_ = {};
    glSet_ = 0;
    singleShift_ = 0;
    shiftedRun_ = false;
    insertMaybe_ = originMaybe_ = marginsMaybe_ = false;
    afterGraphic_ = false;
}

void PlainTextGate::beginSequence() {
    sequence_.csi = false;
    sequence_.completed = false;
    sequence_.final = 0;
    sequence_.leaderCount = 0;
    sequence_.intermediateCount = 0;
    sequence_.argumentCount = 1;
    sequence_.arguments[0] = -1;
    sequence_.more[0] = false;
    sequence_.separators = 0;
    sequence_.capped = false;
    sequence_.spansWrites = false;
    sequence_.afterGraphic = afterGraphic_ && parser_ == Parser::Normal;
}

void PlainTextGate::collectIntermediate(uint8_t c) {
    if (sequence_.intermediateCount < 2) sequence_.intermediates[sequence_.intermediateCount] = c;
    if (sequence_.intermediateCount < 3) ++sequence_.intermediateCount;
}

void PlainTextGate::collectArgument(uint8_t c) {
    Sequence& s = sequence_;
    if (c == ';' || c == ':') {
        if (s.separators + 1 == s.argumentCount) s.more[s.argumentCount - 1] = c == ':';
        ++s.separators;
        if (s.argumentCount < Sequence::kMaxArguments && s.separators + 1 == s.argumentCount + 1) {
            s.arguments[s.argumentCount] = -1;
            s.more[s.argumentCount] = false;
            ++s.argumentCount;
        }
        return;
    }
    // Digits of parameters beyond those kept go with them.
    if (s.separators + 1 != s.argumentCount) return;
    int& value = s.arguments[s.argumentCount - 1];
    value = (value < 0 ? 0 : value * 10) + (c - '0');
    if (value > Sequence::kMaxValue) {
        value = Sequence::kMaxValue;
        s.capped = true;
    }
}

// A sequence ends (or is cancelled) that libvterm must not take as it came.
void PlainTextGate::endSequence(Ending ending) {
    if (ending != Ending::Nothing) {
        completed_ = ending;
    } else if (!sequence_.exact()) {
        completed_ = Ending::Rewritten;
    }
}

// As libvterm's parser (vterm_input_write) takes one byte.
void PlainTextGate::take(uint8_t c) {
    if (c == 0x00 || c == 0x7F) {
        // Ignored, but a run of text stops at them.
        if (parser_ == Parser::Normal) {
            endRun();
            afterGraphic_ = false;
        }
        if (parser_ == Parser::EscapeInString) completed_ = Ending::StringEscape;
        return;
    }
    if (c == 0x18 || c == 0x1A) {
        bool cancelled = inSequence();
        parser_ = Parser::Normal;
        endRun();
        afterGraphic_ = false;
        if (cancelled) endSequence(Ending::Nothing);
        return;
    }
    if (c == 0x1B) {
        if (parser_ == Parser::String) completed_ = Ending::StringEscape;
        beginSequence();
        escapeFromNormal_ = parser_ == Parser::Normal;
        parser_ = parser_ == Parser::String ? Parser::EscapeInString : Parser::Escape;
        endRun();
        afterGraphic_ = false;
        return;
    }
    if (c < 0x20 && !(c == 0x07 && parser_ == Parser::String)) {
        // C0 controls act in every state.
        control(c);
        if (parser_ == Parser::Normal) {
            endRun();
            afterGraphic_ = false;
        }
        return;
    }
    switch (parser_) {
        case Parser::EscapeInString:
            if (c == '\\') {
                parser_ = Parser::Normal;
                return;
            }
            parser_ = Parser::Escape;
            [[fallthrough]];
        case Parser::Escape:
            if (c == 'P' || c == ']') {
                parser_ = Parser::String;
                // A string's beginning that came in an earlier write.
                sequence_.final = c;
                sequence_.completed = true;
                endSequence(Ending::Nothing);
            } else if (c == '[') {
                parser_ = Parser::CsiLeader;
                sequence_.csi = true;
                sequence_.intermediateCount = 0;
            } else if (intermediate(c)) {
                collectIntermediate(c);
            } else if (sequence_.intermediateCount == 0 && c >= 0x40 && c < 0x60) {
                control(static_cast<uint8_t>(c + 0x40));
                parser_ = Parser::Normal;
                sequence_.final = c;
                sequence_.completed = true;
                endSequence(Ending::Nothing);
            } else if (c >= 0x30 && c < 0x7F) {
                parser_ = Parser::Normal;
                sequence_.final = c;
                sequence_.completed = true;
                escape(c);
                endSequence(completed_);
            }
            // Anything else leaves libvterm waiting in the escape state.
            return;
        case Parser::CsiLeader:
            if (c >= 0x3C && c <= 0x3F) {
                if (sequence_.leaderCount < 2) sequence_.leaders[sequence_.leaderCount] = c;
                if (sequence_.leaderCount < 3) ++sequence_.leaderCount;
                return;
            }
            parser_ = Parser::CsiArgs;
            [[fallthrough]];
        case Parser::CsiArgs:
            if ((c >= '0' && c <= '9') || c == ';' || c == ':') {
                collectArgument(c);
                return;
            }
            parser_ = Parser::CsiIntermediate;
            [[fallthrough]];
        case Parser::CsiIntermediate:
            if (intermediate(c)) {
                collectIntermediate(c);
                return;
            }
            parser_ = Parser::Normal;
            if (c >= 0x40 && c <= 0x7E) {
                sequence_.final = c;
                sequence_.completed = true;
                csi(c);
            }
            // Any other byte ends it unfinished.
            endSequence(completed_);
            return;
        case Parser::String:
            if (c == 0x07) parser_ = Parser::Normal;
            return;
        case Parser::Normal:
            text(c);
            return;
    }
}

void PlainTextGate::endRun() {
    run_ = Run::None;
    shiftedRun_ = false;
}

// A byte of text, as libvterm's text handler decodes it.
void PlainTextGate::text(uint8_t c) {
    // Whether this byte completes a character (what REP may repeat).
    afterGraphic_ = true;
    if (shiftedRun_) return;
    if (run_ == Run::None && singleShift_ != 0) {
        // One character from G2 or G3 begins the run; where it ends, and
        // what the decoders are left with, is not followed: every set counts
        // as unknown until designated again.
        for (int set = 0; set < 4; ++set) decoders_[set] = Decoder{false, false, 0};
        singleShift_ = 0;
        shiftedRun_ = true;
        run_ = Run::Gl;
        return;
    }
    if (run_ == Run::None) run_ = c < 0x80 ? Run::Gl : Run::Utf8;
    // A table stops at a byte above ASCII; the parser goes on with it as
    // the start of a run of UTF-8.
    if (run_ == Run::Gl && !decoders_[glSet_].utf8 && c >= 0x80) run_ = Run::Utf8;
    Decoder& d = decoders_[run_ == Run::Gl ? glSet_ : kUtf8Decoder];
    if (!d.utf8) return;
    afterGraphic_ = c < 0xC0;
    if (c < 0x80) {
        d.remaining = 0;
    } else if (c < 0xC0) {
        if (d.remaining > 0) --d.remaining;
        afterGraphic_ = d.remaining == 0;
    } else if (c < 0xE0) {
        d.remaining = 1;
    } else if (c < 0xF0) {
        d.remaining = 2;
    } else if (c < 0xF8) {
        d.remaining = 3;
    } else if (c < 0xFC) {
        d.remaining = 4;
    } else if (c < 0xFE) {
        d.remaining = 5;
    }
}

void PlainTextGate::control(uint8_t c) {
    switch (c) {
        case 0x0E:  // LS1 (SO)
            glSet_ = 1;
            return;
        case 0x0F:  // LS0 (SI)
            glSet_ = 0;
            return;
        case 0x8E:  // SS2
            singleShift_ = 2;
            return;
        case 0x8F:  // SS3
            singleShift_ = 3;
            return;
        default:
            return;
    }
}

void PlainTextGate::escape(uint8_t final) {
    const Sequence& s = sequence_;
    if (s.intermediateCount == 0) {
        if (final == '7') completed_ = Ending::NeedsPen;
        if (final == 'c') reset();
        if (final == 'n') glSet_ = 2;
        if (final == 'o') glSet_ = 3;
        return;
    }
    // libvterm takes none with more than one intermediate.
    if (s.intermediateCount != 1) return;
    uint8_t first = s.intermediates[0];
    if (first == '#' && final == '8') completed_ = Ending::Alignment;
    if (first == '#' && final >= '3' && final <= '6') completed_ = Ending::NeedsPen;
    if (first >= '(' && first <= '+') {
        // The 94-character sets libvterm knows; it ignores any other.
        if (final == 'B' || final == 'A' || final == '0')
            decoders_[first - '('] = Decoder{false, final == 'B', 0};
    }
}

void PlainTextGate::csi(uint8_t final) {
    const Sequence& s = sequence_;
    bool bare = s.leaderCount == 0 && s.intermediateCount == 0;
    if (final == 'b') {
        if (bare) completed_ = Ending::Repeat;
        return;
    }
    // SGR that the fast way did not take (a control within it, say): the
    // screen gives it to libvterm with its own pen made right first.
    if (final == 'm' && bare) {
        completed_ = Ending::Rewritten;
        return;
    }
    if (final == 'p' && s.leaderCount == 0 && s.intermediateCount == 1 &&
        s.intermediates[0] == '!') {
        softReset();
        completed_ = Ending::SoftReset;
        return;
    }
    if (final != 'h' && final != 'l') return;
    if (s.intermediateCount != 0 || s.leaderCount > 1) return;
    uint8_t leader = s.leaderCount == 1 ? s.leaders[0] : 0;
    if (leader != 0 && leader != '?') return;
    // The screen gives libvterm each mode on its own, as a terminal takes them.
    bool on = final == 'h';
    for (size_t k = 0; k < s.argumentCount; ++k) {
        int mode = s.arguments[k];
        if (leader == 0 && mode == 4) insertMaybe_ = on;
        if (leader == '?' && mode == 6) originMaybe_ = on;
        if (leader == '?' && mode == 69) marginsMaybe_ = on;
    }
    if (s.argumentCount > 1) {
        completed_ = Ending::Modes;
    } else if (on && leader == '?') {
        completed_ = Ending::NeedsPen;
    }
}

// What the screen gives libvterm for DECSTR: insert and origin modes and
// margins off, every set ASCII and G0 in use.
void PlainTextGate::softReset() {
    insertMaybe_ = originMaybe_ = marginsMaybe_ = false;
    for (int set = 0; set < 4; ++set) decoders_[set] = Decoder{false, true, 0};
    glSet_ = 0;
}

}  // namespace pc
