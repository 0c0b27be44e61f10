#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Follows a stream of terminal output the way libvterm's parser and state
// take it in, as far as that decides how a run of printable ASCII comes out,
// so that the emulated screen may put such runs into its cells directly
// instead of having libvterm take them character by character. A run is
// "plain" when libvterm would start a fresh run of text there (its parser
// in the ground state, nothing of a multi-byte character pending) and would
// print each byte as itself at the cursor: the character set in use maps
// ASCII to itself, no single shift is pending, insert mode, origin mode and
// left/right margins are off. Where it cannot be sure, the gate says no;
// the bytes then take the ordinary way. What the cursor, the line widths
// and the pending wrap allow is for the screen to check.
class PlainTextGate {
  public:
    // What a segment ends with that the screen looks at itself: REP, which
    // libvterm repeats forever when the last character it printed had no
    // width, and DECALN, whose characters are not ones REP repeats.
    // Pen: a whole SGR sequence of plain parameters, which the screen may
    // apply itself; NeedsPen: one before which libvterm's own pen must be
    // right: it may save the pen with the cursor (DECSC, DEC private modes
    // set, among them 1048 and 1049) or change a line's width. Modes: SM or
    // RM of more than one mode (libvterm takes only the first, a terminal
    // all of them); SoftReset: DECSTR, which libvterm does not carry out.
    // Rewritten: a sequence whose bytes must not reach libvterm as they
    // came: it began in an earlier write, or has more parameters than
    // libvterm has room for (it writes past its array) or a value out of
    // range; sequence() gives it in a form libvterm takes safely. Cancel:
    // a control right after an ESC within a string, where libvterm would
    // end the string with a negative length at the next "\": libvterm is
    // given CAN instead, which ends the string, and the control after it.
    // StringEscape: an ESC within a string, or a NUL or DEL after one (the
    // last byte of the segment): libvterm, which ends the string with a
    // negative length at a "\" that does not come in the same write right
    // after the ESC, is given the ESC only with the bytes after it, and
    // never the NUL or DEL, which it would ignore but for that.
    enum class Ending : uint8_t {
        Nothing,
        Repeat,
        Alignment,
        Pen,
        NeedsPen,
        Modes,
        SoftReset,
        Rewritten,
        Cancel,
        StringEscape
    };
    // An escape or control sequence as libvterm would take it, kept in
    // bounded room however long it runs: parameters beyond what a terminal
    // keeps are dropped and values are capped, as xterm does.
    struct Sequence {
        static constexpr size_t kMaxArguments = 30;  // xterm's
        static constexpr size_t kMaxVtermArguments = 16;
        static constexpr int kMaxValue = 65535;
        bool csi = false;
        bool completed = false;  // ended by its final byte (not cancelled)
        uint8_t final = 0;
        uint8_t leaders[2] = {0, 0};
        uint8_t leaderCount = 0;  // at most 3: libvterm takes none beyond one
        uint8_t intermediates[2] = {0, 0};
        uint8_t intermediateCount = 0;      // likewise
        size_t argumentCount = 1;           // as libvterm counts them
        int arguments[kMaxArguments] = {};  // -1: missing
        bool more[kMaxArguments] = {};      // followed by ':'
        size_t separators = 0;
        bool capped = false;  // a value was cut down
        bool spansWrites = false;
        // A character of text came right before it, nothing else between
        // (what a terminal's REP repeats).
        bool afterGraphic = false;
        // Whether libvterm could take its bytes as they came.
        bool exact() const { return !spansWrites && !capped && separators < kMaxVtermArguments; }
        // The sequence with arguments [first, last) (at most 16 of them);
        // the whole of it when last is 0.
        std::string text(size_t first = 0, size_t last = 0) const;
    };
    struct Segment {
        size_t length = 0;
        bool plain = false;  // printable ASCII that may be put on the screen directly
        Ending ending = Ending::Nothing;
        // Where in the segment that sequence begins; npos when it began in
        // bytes given before.
        size_t sequenceAt = std::string_view::npos;
        // Its ESC ended a string or another sequence: libvterm, if not
        // given the sequence, must be given CAN, which does just that.
        bool cancels = false;
    };

    // The parameters of an SGR: decimal numbers, -1 where one is missing.
    struct PenParameters {
        static constexpr size_t kMax = Sequence::kMaxVtermArguments;
        size_t count = 0;
        int values[kMax];
    };

    // Takes in the longest prefix of bytes that is of one kind.
    Segment next(std::string_view bytes);

    // The bulk of coloured output is runs of text and SGRs, one after the
    // other; the screen takes those in a loop of its own through these,
    // which leave the gate as next() would, segment by segment.
    // Whether a run of printable ASCII would be plain here.
    bool plainAhead() const { return plainHere(); }
    // Takes in the run of printable ASCII at bytes[from] (where plainAhead()
    // holds); returns where it ends.
    size_t takeRun(std::string_view bytes, size_t from);
    // Where a whole SGR at bytes[from] ends that next() would end a
    // segment with (Ending::Pen, not cancelling anything), its parameters
    // numbers of up to three digits separated by ";", as many as libvterm
    // takes; 0 if there is none such there. The gate stays as it was.
    size_t penAt(std::string_view bytes, size_t from, PenParameters& parameters) const;
    // Takes in the SGR penAt() found.
    void takePen() {
        endRun();
        afterGraphic_ = false;
    }
    // The end of one write to libvterm: a run of text ends there, and a
    // sequence in progress is not given to libvterm as its bytes came.
    void endOfWrite() {
        endRun();
        if (inSequence()) sequence_.spansWrites = true;
    }
    // The sequence in progress began where libvterm was inside a string or
    // another sequence (which its ESC ends).
    bool sequenceCancels() const { return !escapeFromNormal_; }
    // The sequence that the last segment ended with, or that is in progress.
    const Sequence& sequence() const { return sequence_; }
    // Origin mode or left/right margins may be on: then a control sequence
    // may move the cursor into them even if it does nothing else.
    bool regionMaybe() const { return originMaybe_ || marginsMaybe_; }
    // Origin mode was turned off by other means than the stream.
    void originOff() { originMaybe_ = false; }
    bool inString() const { return parser_ == Parser::String || parser_ == Parser::EscapeInString; }
    // Inside an escape or control sequence (not a string).
    bool inSequence() const {
        return parser_ != Parser::Normal && parser_ != Parser::String &&
               parser_ != Parser::EscapeInString;
    }

  private:
    enum class Parser : uint8_t {
        Normal,
        Escape,
        CsiLeader,
        CsiArgs,
        CsiIntermediate,
        String,
        EscapeInString
    };
    enum class Run : uint8_t { None, Gl, Utf8 };
    // One of libvterm's decoders: the four designated sets, and the UTF-8
    // one for text that begins with a byte above ASCII.
    struct Decoder {
        bool utf8 = true;   // UTF-8 (the default of every set), else a table
        bool ascii = true;  // a table that maps ASCII to itself
        int remaining = 0;  // UTF-8 bytes still to come of a character
    };
    static constexpr int kUtf8Decoder = 4;
    bool plainHere() const {
        if (parser_ != Parser::Normal || run_ != Run::None) return false;
        if (singleShift_ != 0 || shiftedRun_ || insertMaybe_ || originMaybe_ || marginsMaybe_)
            return false;
        const Decoder& gl = decoders_[glSet_];
        return gl.utf8 ? gl.remaining == 0 : gl.ascii;
    }
    void take(uint8_t byte);
    void beginSequence();
    void collectIntermediate(uint8_t byte);
    void collectArgument(uint8_t byte);
    void endSequence(Ending ending);
    void endRun();
    void text(uint8_t byte);
    void control(uint8_t byte);
    void escape(uint8_t final);
    void csi(uint8_t final);
    void softReset();
    void reset();

    // (Not side by side: a load of both at once would wait for the two
    // stores to them, byte after byte.)
    Parser parser_ = Parser::Normal;
    std::array<Decoder, 5> decoders_{};
    int glSet_ = 0;
    Run run_ = Run::None;
    int singleShift_ = 0;      // the set of a single shift waiting for its character
    bool shiftedRun_ = false;  // text since a single shift, until the run ends
    bool insertMaybe_ = false;
    bool originMaybe_ = false;
    bool marginsMaybe_ = false;
    Sequence sequence_;
    Ending completed_ = Ending::Nothing;  // set when a sequence ends
    bool escapeFromNormal_ = true;        // the sequence's ESC came in the ground state
    bool afterGraphic_ = false;           // the last byte completed a character of text
};

}  // namespace pc
