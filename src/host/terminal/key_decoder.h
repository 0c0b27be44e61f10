#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/terminal/key_event.h"
#include "host/terminal/terminal_capabilities.h"
#include "pc/clock.h"

namespace pc {

// Flags of the progressive keyboard protocol (CSI > flags u).
namespace keyboard_flags {
constexpr int kDisambiguate = 1;
constexpr int kReportEvents = 2;      // presses, repeats and releases
constexpr int kReportAlternates = 4;  // the shifted key
constexpr int kReportAllKeys = 8;     // every key as an escape sequence, bare modifiers too
constexpr int kReportText = 16;       // the text a key types
constexpr int kAll = 31;
}  // namespace keyboard_flags

struct KeyDecoderOptions {
    TerminalCharset charset = TerminalCharset::Utf8;
    // How long an Esc waits for the rest of a sequence before it counts as the Esc key.
    Nanos escapeTimeout = 50 * kMillisecond;
    // A paste is over when nothing more arrives for this long, end marker or not.
    Nanos pasteTimeout = 1 * kSecond;
    // Sequences from the terminal's description; they take precedence over
    // the built-in forms.
    std::vector<TerminalKeySequence> terminalKeys{};
    int keyboardFlags = 0;
    // The terminal sends Alt+key as the key's character with the eighth bit
    // set (xterm's eightBitInput, private mode 1034): U+00A0 to U+00FE are
    // then Alt with U+0020 to U+007E, as Alt+c arriving as U+00E3.
    bool eightBitMeta = false;
};

// Decodes what a terminal sends into key events: xterm-style CSI and SS3
// sequences with their modifier parameter, the forms of rxvt and the Linux
// console, the progressive keyboard protocol (CSI u), bracketed paste,
// Alt sent as an Esc prefix, and UTF-8 text. Bytes that may be the start of
// a sequence are held back until the rest arrives or the deadline passes;
// the owner polls deadline() and calls expire(). Every byte fed ends up in
// the raw form of exactly one event.
class KeyDecoder {
  public:
    explicit KeyDecoder(KeyDecoderOptions options = {});

    void setKeyboardFlags(int flags) { options_.keyboardFlags = flags; }
    int keyboardFlags() const { return options_.keyboardFlags; }
    void setEightBitMeta(bool on) { options_.eightBitMeta = on; }

    std::vector<KeyEvent> feed(std::string_view bytes, Nanos now);
    // When the bytes held back must be decided, or a paste whose end never
    // came must be taken as ended; kNever when there is nothing to decide.
    Nanos deadline() const { return buffer_.empty() && !inPaste_ ? kNever : deadline_; }
    // Decides what is held back if its deadline has passed.
    std::vector<KeyEvent> expire(Nanos now);
    bool holding() const { return !buffer_.empty(); }
    // Hands over the bytes held back, undecided (to another decoder).
    std::string takeHeld() {
        std::string held;
        held.swap(buffer_);
        return held;
    }
    bool inPaste() const { return inPaste_; }

  private:
    struct Binding {
        PcKey key;
        Modifiers modifiers;
    };
    void decode(bool final, std::vector<KeyEvent>& out);
    void setDeadline(Nanos now);
    // Decodes one event from the start of in; returns the bytes it took, or
    // 0 when in may be the start of a longer sequence (never when final).
    size_t decodeOne(std::string_view in, bool final, KeyEvent& event);
    size_t decodePasted(std::string_view in, bool final, KeyEvent& event);
    size_t decodeCharacter(std::string_view in, bool final, KeyEvent& event);
    KeyEvent metaOrCharacter(char32_t codepoint) const;
    size_t decodeEscape(std::string_view in, bool final, KeyEvent& event);
    size_t decodeCsi(std::string_view in, bool final, KeyEvent& event);
    size_t decodeSs3(std::string_view in, bool final, KeyEvent& event);
    void interpretCsi(char privateMarker, std::string_view params, char finalByte, KeyEvent& event);
    void interpretProtocolKey(const std::vector<std::vector<int>>& params, KeyEvent& event);
    // Table lookup: the length of the longest known sequence at the start of
    // in (0 for none); waiting set when in is the start of a longer one.
    size_t lookup(std::string_view in, bool& waiting, Binding& binding) const;
    void setModifierParameter(const std::vector<std::vector<int>>& params, size_t index,
                              KeyEvent& event) const;

    KeyDecoderOptions options_;
    // Sequences and their keys, sorted by sequence: a few cache lines
    // searched for each key rather than a tree's scattered nodes.
    std::vector<std::pair<std::string, Binding>> table_;
    size_t longestSequence_ = 0;
    std::string buffer_;
    Nanos deadline_ = kNever;
    bool inPaste_ = false;
};

}  // namespace pc
