#include "host/session/plain_text_gate.h"

namespace pc {

namespace {

bool printableAscii(uint8_t c) {
    return c >= 0x20 && c < 0x7F;
}

bool intermediate(uint8_t c) {
    return c >= 0x20 && c <= 0x2F;
}

}  // namespace

PlainTextGate::Segment PlainTextGate::next(std::string_view bytes) {
    size_t n = bytes.size();
    size_t i = 0;
    if (n > 0 && printableAscii(static_cast<uint8_t>(bytes[0])) && plainHere()) {
        while (i < n && printableAscii(static_cast<uint8_t>(bytes[i]))) ++i;
        run_ = Run::Gl;
        return {i, true};
    }
    size_t escapeAt = std::string_view::npos;
    while (i < n) {
        auto c = static_cast<uint8_t>(bytes[i]);
        // A whole control sequence that changes nothing followed here (the
        // pen, the cursor: the bulk of coloured output) at once.
        if (c == 0x1B && i + 2 < n && bytes[i + 1] == '[' && parser_ != Parser::String &&
            parser_ != Parser::EscapeInString) {
            size_t j = i + 2;
            while (j < n &&
                   ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' || bytes[j] == ':'))
                ++j;
            auto final = j < n ? static_cast<uint8_t>(bytes[j]) : 0;
            if (final >= 0x40 && final <= 0x7E && final != 'h' && final != 'l' && final != 'b') {
                bool fromNormal = parser_ == Parser::Normal;
                parser_ = Parser::Normal;
                endRun();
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

bool PlainTextGate::plainHere() const {
    if (parser_ != Parser::Normal || run_ != Run::None) return false;
    if (singleShift_ != 0 || shiftedRun_ || insertMaybe_ || originMaybe_ || marginsMaybe_)
        return false;
    const Decoder& gl = decoders_[glSet_];
    return gl.utf8 ? gl.remaining == 0 : gl.ascii;
}

void PlainTextGate::reset() {
    parser_ = Parser::Normal;
    run_ = Run::None;
    decoders_ = {};
    glSet_ = 0;
    singleShift_ = 0;
    shiftedRun_ = false;
    insertMaybe_ = originMaybe_ = marginsMaybe_ = false;
}

// As libvterm's parser (vterm_input_write) takes one byte.
void PlainTextGate::take(uint8_t c) {
    if (c == 0x00 || c == 0x7F) {
        // Ignored, but a run of text stops at them.
        if (parser_ == Parser::Normal) endRun();
        return;
    }
    if (c == 0x18 || c == 0x1A) {
        parser_ = Parser::Normal;
        endRun();
        return;
    }
    if (c == 0x1B) {
        escapeFromNormal_ = parser_ == Parser::Normal;
        parser_ = parser_ == Parser::String ? Parser::EscapeInString : Parser::Escape;
        sequenceLength_ = 0;
        endRun();
        return;
    }
    if (c < 0x20 && !(c == 0x07 && parser_ == Parser::String)) {
        // C0 controls act in every state.
        control(c);
        if (parser_ == Parser::Normal) endRun();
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
            } else if (c == '[') {
                parser_ = Parser::CsiLeader;
                sequenceLength_ = 0;
            } else if (intermediate(c)) {
                collect(c);
            } else if (sequenceLength_ == 0 && c >= 0x40 && c < 0x60) {
                control(static_cast<uint8_t>(c + 0x40));
                parser_ = Parser::Normal;
            } else if (c >= 0x30 && c < 0x7F) {
                escape(c);
                parser_ = Parser::Normal;
            }
            // Anything else leaves libvterm waiting in the escape state.
            return;
        case Parser::CsiLeader:
            if (c >= 0x3C && c <= 0x3F) {
                collect(c);
                return;
            }
            parser_ = Parser::CsiArgs;
            [[fallthrough]];
        case Parser::CsiArgs:
            if ((c >= '0' && c <= '9') || c == ';' || c == ':') {
                collect(c);
                return;
            }
            parser_ = Parser::CsiIntermediate;
            [[fallthrough]];
        case Parser::CsiIntermediate:
            if (intermediate(c)) {
                collect(c);
                return;
            }
            if (c >= 0x40 && c <= 0x7E) csi(c);
            parser_ = Parser::Normal;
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
    if (c < 0x80) {
        d.remaining = 0;
    } else if (c < 0xC0) {
        if (d.remaining > 0) --d.remaining;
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
    if (sequenceLength_ > kMaxSequence) {
        // Unknown: the sets may have changed.
        for (int set = 0; set < 4; ++set) decoders_[set] = Decoder{false, false, 0};
        return;
    }
    if (sequenceLength_ == 0) {
        if (final == '7') completed_ = Ending::NeedsPen;
        if (final == 'c') reset();
        if (final == 'n') glSet_ = 2;
        if (final == 'o') glSet_ = 3;
        return;
    }
    if (sequenceLength_ == 1 && sequence_[0] == '#' && final == '8') completed_ = Ending::Alignment;
    if (sequenceLength_ == 1 && sequence_[0] == '#' && final >= '3' && final <= '6')
        completed_ = Ending::NeedsPen;
    if (sequenceLength_ == 1 && sequence_[0] >= '(' && sequence_[0] <= '+') {
        // The 94-character sets libvterm knows; it ignores any other.
        if (final == 'B' || final == 'A' || final == '0')
            decoders_[sequence_[0] - '('] = Decoder{false, final == 'B', 0};
    }
}

void PlainTextGate::csi(uint8_t final) {
    if (final == 'b') {
        bool bare = sequenceLength_ <= kMaxSequence;
        for (size_t i = 0; bare && i < sequenceLength_; ++i)
            bare = (sequence_[i] >= '0' && sequence_[i] <= '9') || sequence_[i] == ';' ||
                   sequence_[i] == ':';
        if (bare) completed_ = Ending::Repeat;
        return;
    }
    if (final != 'h' && final != 'l') return;
    bool on = final == 'h';
    if (on && sequenceLength_ > 0 && sequence_[0] == '?') completed_ = Ending::NeedsPen;
    bool known = sequenceLength_ <= kMaxSequence;
    size_t length = known ? sequenceLength_ : 0;
    size_t i = 0;
    uint8_t leader = 0;
    if (i < length && sequence_[i] >= 0x3C && sequence_[i] <= 0x3F) leader = sequence_[i++];
    // libvterm sets or resets the mode of the first parameter only. Setting
    // counts here as done by any of them, resetting only by the first.
    bool firstIs[3] = {false, false, false};
    bool anyIs[3] = {false, false, false};
    for (bool first = true; i <= length; first = false) {
        long value = 0;
        int digits = 0;
        while (i < length && sequence_[i] >= '0' && sequence_[i] <= '9') {
            if (++digits > 6) known = false;
            value = value * 10 + (sequence_[i++] - '0');
        }
        int mode = -1;
        if (leader == 0 && value == 4) mode = 0;
        if (leader == '?' && value == 6) mode = 1;
        if (leader == '?' && value == 69) mode = 2;
        if (digits > 0 && mode >= 0) {
            anyIs[mode] = true;
            if (first) firstIs[mode] = true;
        }
        if (i < length && (sequence_[i] == ';' || sequence_[i] == ':')) {
            ++i;
            continue;
        }
        break;
    }
    // A second leader or intermediates: nothing libvterm does, but not followed.
    if (i < length) known = false;
    if (known && leader != 0 && leader != '?') return;
    bool* modes[3] = {&insertMaybe_, &originMaybe_, &marginsMaybe_};
    for (int m = 0; m < 3; ++m) {
        if (on && (anyIs[m] || !known)) *modes[m] = true;
        if (!on && known && firstIs[m]) *modes[m] = false;
    }
}

}  // namespace pc
