#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
    // set, among them 1048 and 1049) or change a line's width.
    enum class Ending : uint8_t { Nothing, Repeat, Alignment, Pen, NeedsPen };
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

    // Takes in the longest prefix of bytes that is of one kind.
    Segment next(std::string_view bytes);
    // The end of one write to libvterm: a run of text ends there.
    void endOfWrite() { endRun(); }
    // Origin mode or left/right margins may be on: then a control sequence
    // may move the cursor into them even if it does nothing else.
    bool regionMaybe() const { return originMaybe_ || marginsMaybe_; }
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
    static constexpr size_t kMaxSequence = 32;

    bool plainHere() const;
    void take(uint8_t byte);
    void collect(uint8_t byte) {
        if (sequenceLength_ < kMaxSequence) sequence_[sequenceLength_] = byte;
        ++sequenceLength_;
    }
    void endRun();
    void text(uint8_t byte);
    void control(uint8_t byte);
    void escape(uint8_t final);
    void csi(uint8_t final);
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
    // The sequence in progress after ESC (intermediates) or CSI (leader,
    // parameters, intermediates); too long a one counts as unknown.
    std::array<uint8_t, kMaxSequence> sequence_{};
    size_t sequenceLength_ = 0;
    Ending completed_ = Ending::Nothing;  // set when such a sequence ends
    bool escapeFromNormal_ = true;        // the sequence's ESC came in the ground state
};

}  // namespace pc
