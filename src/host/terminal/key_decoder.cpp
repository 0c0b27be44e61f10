/*
 * Turns terminal input bytes into key, character, paste and report events. feed appends to buffer_
 * and decodes from its front; each decoding step returns the bytes it used, or 0 when more input
 * could still change the answer, and the undecided rest stays in buffer_. setDeadline then starts
 * a timeout, after which expire decodes again with final set, so that a lone Esc becomes a key.
 * inPaste_ lasts between calls and sends everything through decodePasted until the end marker or
 * the paste timeout. Outside a paste, escape sequences are looked up in table_ before being parsed
 * as CSI or SS3.
 */
#include "host/terminal/key_decoder.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

namespace pc {

namespace {

constexpr char kEsc = '\x1b';
constexpr size_t kMaxSequence = 64;  // longer "sequences" are garbage
constexpr std::string_view kPasteEnd = "\x1b[201~";
// Numbers for keys reported in the CSI ~ and CSI letter forms, beyond
// Unicode where the protocol's own key numbers are.
constexpr uint32_t kTildeKeys = 0x110000;
// The final byte or the number is added to the base, so CSI A is 120041h and CSI 3 ~ is 110003h,
// and the two ranges do not meet.
constexpr uint32_t kLetterKeys = 0x120000;

// The fields stand in the order shift, ctrl, alt; the brace initialisers further down rely on it
// too.
constexpr Modifiers kShift{true, false, false};
constexpr Modifiers kCtrl{false, true, false};
constexpr Modifiers kCtrlShift{true, true, false};

Modifiers operator|(Modifiers a, Modifiers b) {
    return {a.shift || b.shift, a.ctrl || b.ctrl, a.alt || b.alt};
}

KeyEvent keyEvent(PcKey key, Modifiers mods = {}) {
    KeyEvent e;
    e.type = KeyEventType::Key;
    e.key = key;
    e.modifiers = mods;
    return e;
}

KeyEvent characterEvent(char32_t codepoint, Modifiers mods = {}) {
    KeyEvent e;
    e.type = KeyEventType::Character;
    e.codepoint = codepoint;
    e.modifiers = mods;
    return e;
}

KeyEvent simpleEvent(KeyEventType type) {
    KeyEvent e;
    e.type = type;
    return e;
}

// The keys of "CSI n ~": the VT220 editing keys and function keys, with
// rxvt's and the Linux console's 7/8 for Home/End and 25..34 for Shift+F3..F10.
std::optional<std::pair<PcKey, Modifiers>> tildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return std::pair{pc_key::kHome, Modifiers{}};
        case 2:
            return std::pair{pc_key::kIns, Modifiers{}};
        case 3:
            return std::pair{pc_key::kDel, Modifiers{}};
        case 4:
        case 8:
            return std::pair{pc_key::kEnd, Modifiers{}};
        case 5:
            return std::pair{pc_key::kPgUp, Modifiers{}};
        case 6:
            return std::pair{pc_key::kPgDn, Modifiers{}};
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            // The numbering has gaps at 16, 22, 27 and 30, so the amount subtracted changes at
            // each: 15 is F5, 17 is F6, 23 is F11, 25 is Shift+F3 and 34 is Shift+F10.
            return std::pair{pc_key::functionKey(n - 10), Modifiers{}};
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return std::pair{pc_key::functionKey(n - 11), Modifiers{}};
        case 23:
        case 24:
            return std::pair{pc_key::functionKey(n - 12), Modifiers{}};
        case 25:
        case 26:
            return std::pair{pc_key::functionKey(n - 22), kShift};
        case 28:
        case 29:
            return std::pair{pc_key::functionKey(n - 23), kShift};
        case 31:
        case 32:
        case 33:
        case 34:
            return std::pair{pc_key::functionKey(n - 24), kShift};
        default:
            return std::nullopt;
    }
}

// The keys of "CSI A".."CSI S" and "SS3 A".."SS3 S" by their final byte.
std::optional<PcKey> letterKey(char f) {
    switch (f) {
        case 'A':
            return pc_key::kUp;
        case 'B':
            return pc_key::kDown;
        case 'C':
            return pc_key::kRight;
        case 'D':
            return pc_key::kLeft;
        case 'H':
            return pc_key::kHome;
        case 'F':
            return pc_key::kEnd;
        case 'E':
        case 'G':
            return pc_key::kKeypad5;  // the keypad's middle key
        case 'P':
            return pc_key::functionKey(1);
        case 'Q':
            return pc_key::functionKey(2);
        case 'R':
            return pc_key::functionKey(3);
        case 'S':
            return pc_key::functionKey(4);
        default:
            return std::nullopt;
    }
}

// The application keypad's SS3 forms.
std::optional<KeyEvent> keypadKey(char f) {
    switch (f) {
        case 'M':
            return keyEvent(pc_key::kKeypadEnter);
        case 'j':
            return keyEvent(pc_key::kKeypadStar);
        case 'k':
            return keyEvent(pc_key::kKeypadPlus);
        case 'm':
            return keyEvent(pc_key::kKeypadMinus);
        case 'o':
            return keyEvent(pc_key::kKeypadSlash);
        case 'l':
            return characterEvent(',');
        case 'n':
            return characterEvent('.');
        case 'X':
            return characterEvent('=');
        default:
            break;
    }
    // The letters p to y stand for the digits in order, so t gives 4.
    if (f >= 'p' && f <= 'y') return characterEvent(static_cast<char32_t>('0' + (f - 'p')));
    return std::nullopt;
}

// Semicolons separate the outer entries and colons the inner ones, with -1 for a number left out:
// "1;2:3" gives {1}, {2, 3}, and empty text gives a single {-1}. Other characters are passed over.
std::vector<std::vector<int>> splitParameters(std::string_view params) {
    std::vector<std::vector<int>> out(1);
    out.back().push_back(-1);
    for (char c : params) {
        if (c == ';') {
            out.emplace_back(1, -1);
        } else if (c == ':') {
            out.back().push_back(-1);
        } else if (c >= '0' && c <= '9') {
            int& v = out.back().back();
            v = (v < 0 ? 0 : v);
            // Digits are dropped once the value has eight of them, so it stays at or below
            // 99,999,999 and cannot overflow an int.
            if (v < 10'000'000) v = v * 10 + (c - '0');
        }
    }
    return out;
}

int parameter(const std::vector<std::vector<int>>& params, size_t index, size_t sub = 0,
              int fallback = -1) {
    // An entry that is missing and one that is present but empty both give the fallback.
    if (index >= params.size() || sub >= params[index].size()) return fallback;
    int v = params[index][sub];
    return v < 0 ? fallback : v;
}

// UTF-8: the length of the sequence a lead byte starts, or 0 if it starts none.
size_t utf8Length(unsigned char lead) {
    // C0h and C1h could only start overlong forms, and F5h and above would pass 10FFFFh, so none
    // of them counts as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

KeyDecoder::KeyDecoder(KeyDecoderOptions options) : options_(std::move(options)) {
    std::map<std::string, Binding, std::less<>> table;
    auto add = [&](std::string sequence, PcKey key, Modifiers mods) {
        // The length is taken before the string is moved from. lookup uses the maximum to limit
        // the prefixes it tries.
        longestSequence_ = std::max(longestSequence_, sequence.size());
        // A later entry replaces an earlier one with the same bytes, so the sequences from the
        // options, added last, win over the built-in ones.
        table.insert_or_assign(std::move(sequence), Binding{key, mods});
    };
    // Forms that are not plain CSI or SS3 sequences: the Linux console's
    // F1..F5 and rxvt's shifted and controlled keys.
    for (int i = 0; i < 5; ++i) {
        // These need the table because decodeCsi would take the second [ as the final byte and
        // leave the letter to be read as typed text.
        add(std::string("\x1b[[") + static_cast<char>('A' + i), pc_key::functionKey(i + 1), {});
    }
    const std::pair<char, PcKey> arrows[] = {
        {'a', pc_key::kUp}, {'b', pc_key::kDown}, {'c', pc_key::kRight}, {'d', pc_key::kLeft}};
    for (auto [c, key] : arrows) {
        add(std::string("\x1b[") + c, key, kShift);
        add(std::string("\x1bO") + c, key, kCtrl);
    }
    // To decodeCsi the $ is an intermediate byte, after which it would wait for a final one. Each
    // number listed must be one that tildeKey knows, as its result is used unchecked.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24}) {
        auto key = tildeKey(n);
        add("\x1b[" + std::to_string(n) + "$", key->first, key->second | kShift);
    }
    for (const TerminalKeySequence& k : options_.terminalKeys) {
        // lookup is reached only with an Esc and at least one more byte, so other sequences could
        // not match there.
        if (k.sequence.size() >= 2 && k.sequence[0] == kEsc) add(k.sequence, k.key, k.modifiers);
    }
    // The map hands its entries over in ascending order, which the binary searches in lookup
    // depend on.
    table_.assign(std::make_move_iterator(table.begin()), std::make_move_iterator(table.end()));
}

std::vector<KeyEvent> KeyDecoder::feed(std::string_view bytes, Nanos now) {
    std::vector<KeyEvent> out;
    buffer_.append(bytes);
    // Decoding comes first because the deadline depends on what is left over. Each call to feed
    // restarts the timeout while something is pending.
    decode(false, out);
    setDeadline(now);
    return out;
}

void KeyDecoder::setDeadline(Nanos now) {
    if (!buffer_.empty()) {
        deadline_ = now + options_.escapeTimeout;
    } else if (inPaste_) {
        deadline_ = now + options_.pasteTimeout;
    }
}

std::vector<KeyEvent> KeyDecoder::expire(Nanos now) {
    std::vector<KeyEvent> out;
    if (now < deadline()) return out;
    if (!buffer_.empty()) {
        decode(true, out);
        // The buffer may have run out in the middle of a paste, whose own timeout must then start.
        setDeadline(now);
    } else if (inPaste_) {
        // The end marker did not arrive in time. Closing the paste here lets later input act as
        // keys again, and the event carries no raw bytes.
        inPaste_ = false;
        out.push_back(simpleEvent(KeyEventType::PasteEnd));
    }
    return out;
}

void KeyDecoder::decode(bool final, std::vector<KeyEvent>& out) {
    size_t pos = 0;
    while (pos < buffer_.size()) {
        KeyEvent event;
        std::string_view rest(buffer_.data() + pos, buffer_.size() - pos);
        size_t used = decodeOne(rest, final, event);
        if (used == 0) break;
        // This follows decodeOne because the decoding steps assign a whole new event, which would
        // wipe raw.
        event.raw.assign(rest.substr(0, used));
        out.push_back(std::move(event));
        pos += used;
    }
    // rest points into buffer_, so the used bytes are removed only after the loop.
    buffer_.erase(0, pos);
}

size_t KeyDecoder::decodeOne(std::string_view in, bool final, KeyEvent& event) {
    // The paste check comes first so that escape sequences inside pasted text are not taken as
    // keys.
    if (inPaste_) return decodePasted(in, final, event);
    if (in[0] == kEsc) return decodeEscape(in, final, event);
    return decodeCharacter(in, final, event);
}

size_t KeyDecoder::decodePasted(std::string_view in, bool final, KeyEvent& event) {
    if (in.starts_with(kPasteEnd)) {
        inPaste_ = false;
        event = simpleEvent(KeyEventType::PasteEnd);
        return kPasteEnd.size();
    }
    // A part of the end marker may have arrived, such as Esc [ 2, so it is held back. If the
    // timeout passes, the Esc is Unrecognised and the rest is decoded as pasted text.
    if (!final && in.size() < kPasteEnd.size() && kPasteEnd.starts_with(in)) return 0;
    unsigned char c = static_cast<unsigned char>(in[0]);
    size_t used = 1;
    if (c == '\r' || c == '\n') {
        // A line break of the pasted text, CR LF counted once.
        if (c == '\r' && in.size() >= 2 && in[1] == '\n') used = 2;
        event = keyEvent(pc_key::kEnter);
    } else if (c == '\t') {
        event = keyEvent(pc_key::kTab);
    } else if (c < 0x20 || c == 0x7F) {
        // Other control bytes, Esc among them, do not become keys when pasted.
        event = simpleEvent(KeyEventType::Unrecognised);
    } else {
        used = decodeCharacter(in, final, event);
        if (used == 0) return 0;
    }
    event.pasted = true;
    return used;
}

size_t KeyDecoder::decodeCharacter(std::string_view in, bool final, KeyEvent& event) {
    auto c = static_cast<unsigned char>(in[0]);
    switch (c) {
        case '\r':
            event = keyEvent(pc_key::kEnter);
            return 1;
        case '\t':
            event = keyEvent(pc_key::kTab);
            return 1;
        case 0x7F:
        case 0x08:
            event = keyEvent(pc_key::kBackspace);
            return 1;
        case 0x00:
            // Terminals send NUL for Ctrl+Space.
            event = keyEvent(pc_key::kSpace, kCtrl);
            return 1;
        case 0x1B:
            event = keyEvent(pc_key::kEsc);
            return 1;
        default:
            break;
    }
    if (c < 0x80) {
        // The remaining control bytes pass through as characters without the Ctrl modifier: Ctrl+C
        // arrives as code point 3.
        event = characterEvent(c);
        return 1;
    }
    if (options_.charset != TerminalCharset::Utf8) {
        event = metaOrCharacter(c);  // an eight-bit terminal: taken as Latin-1
        return 1;
    }
    size_t length = utf8Length(c);
    if (length == 0) {
        event = simpleEvent(KeyEventType::Unrecognised);
        return 1;
    }
    // The shift leaves just the payload bits of the lead byte: 1Fh, 0Fh or 07h for lengths 2, 3
    // and 4. E2 82 AC starts as 2, then becomes 82h and finally 20ACh.
    char32_t cp = c & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (i >= in.size()) {
            if (!final) return 0;
            event = simpleEvent(KeyEventType::Unrecognised);
            return i;
        }
        auto next = static_cast<unsigned char>(in[i]);
        if ((next & 0xC0) != 0x80) {
            event = simpleEvent(KeyEventType::Unrecognised);
            // The byte that broke the sequence is left to be decoded by itself: C3 41 gives one
            // Unrecognised event and then the letter A.
            return i;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // Two-byte forms need no check here, since utf8Length already refuses the leads that would
    // make them overlong.
    bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        event = simpleEvent(KeyEventType::Unrecognised);
        return length;
    }
    event = metaOrCharacter(cp);
    return length;
}

KeyEvent KeyDecoder::metaOrCharacter(char32_t codepoint) const {
    // The range A0h to FEh maps onto printable ASCII: E1h becomes 61h, the letter a, with Alt. In
    // UTF-8 this applies to the decoded code point, not to the bytes.
    if (options_.eightBitMeta && codepoint >= 0xA0 && codepoint <= 0xFE) {
        Modifiers alt;
        alt.alt = true;
        return characterEvent(codepoint - 0x80, alt);
    }
    return characterEvent(codepoint);
}

size_t KeyDecoder::lookup(std::string_view in, bool& waiting, Binding& binding) const {
    auto before = [](const std::pair<std::string, Binding>& entry, std::string_view key) {
        return std::string_view(entry.first) < key;
    };
    auto it = std::lower_bound(table_.begin(), table_.end(), in, before);
    // In sorted order an entry that extends the input comes at or after this position. An exact
    // match sorts ahead of longer ones, so it is found here and does not wait.
    waiting = it != table_.end() && it->first.size() > in.size() && it->first.starts_with(in);
    // Longer prefixes are tried first, so the most specific entry wins and any bytes after it stay
    // for the next round.
    for (size_t length = std::min(in.size(), longestSequence_); length >= 2; --length) {
        std::string_view key = in.substr(0, length);
        auto found = std::lower_bound(table_.begin(), table_.end(), key, before);
        if (found != table_.end() && found->first == key) {
            binding = found->second;
            return length;
        }
    }
    return 0;
}

size_t KeyDecoder::decodeEscape(std::string_view in, bool final, KeyEvent& event) {
    if (in.size() == 1) {
        // A lone Esc cannot be told from the start of a sequence until the timeout has passed.
        if (!final) return 0;
        event = keyEvent(pc_key::kEsc);
        return 1;
    }
    bool waiting = false;
    Binding binding;
    size_t known = lookup(in, waiting, binding);
    // This is tested before the match because a shorter entry may already fit while a longer one
    // is still arriving.
    if (waiting && !final) return 0;
    if (known > 0) {
        event = keyEvent(binding.key, binding.modifiers);
        return known;
    }
    if (in[1] == '[') return decodeCsi(in, final, event);
    if (in[1] == 'O') return decodeSs3(in, final, event);
    if (in[1] == kEsc) {
        // Esc in front of a sequence: that key with Alt (rxvt sends Alt+Up so).
        // A third Esc makes the first a key of its own; so one prefix is
        // looked at, never a chain, and a run of Esc bytes decodes in time
        // and stack that do not grow with its length.
        if (in.size() >= 3 && in[2] == kEsc) {
            event = keyEvent(pc_key::kEsc);
            return 1;
        }
        KeyEvent inner;
        // The byte after the second Esc is not another Esc here, so the recursion goes one level
        // deep at most.
        size_t used = decodeEscape(in.substr(1), final, inner);
        if (used == 0) return 0;
        if (used == 1) {
            // Two Esc keys.
            event = keyEvent(pc_key::kEsc);
            // Only the first Esc is used up; what follows is decoded in the next round of decode.
            return 1;
        }
        if (inner.type == KeyEventType::Key || inner.type == KeyEventType::Character) {
            event = inner;
            event.modifiers.alt = true;
        } else {
            event = simpleEvent(KeyEventType::Unrecognised);
        }
        return 1 + used;
    }
    // Esc in front of a character: the key with Alt.
    KeyEvent inner;
    size_t used = decodeCharacter(in.substr(1), final, inner);
    if (used == 0) return 0;
    if (inner.type == KeyEventType::Unrecognised) {
        // What follows is not a valid character, so Esc stands alone and those bytes are decoded
        // next.
        event = keyEvent(pc_key::kEsc);
        return 1;
    }
    event = inner;
    event.modifiers.alt = true;
    return 1 + used;
}

size_t KeyDecoder::decodeSs3(std::string_view in, bool final, KeyEvent& event) {
    // Some terminals put a modifier number between the O and the final letter: Esc O 5 P is F1
    // with modifier 5. Without digits the modifier is 1, which means none.
    size_t i = 2;
    while (i < in.size() && i < kMaxSequence && in[i] >= '0' && in[i] <= '9') ++i;
    if (i >= in.size()) {
        if (!final) return 0;
        if (in.size() == 2) {
            // Nothing followed before the timeout, so the two bytes were Alt with a capital O.
            event = characterEvent('O', {false, false, true});
            return 2;
        }
        event = simpleEvent(KeyEventType::Unrecognised);
        return in.size();
    }
    char f = in[i];
    int modifier = 1;
    // Taking at most six digits keeps std::stoi within the range of an int.
    if (i > 2) modifier = std::stoi(std::string(in.substr(2, std::min<size_t>(i - 2, 6))));
    if (auto key = letterKey(f)) {
        event = keyEvent(*key, xtermModifiers(modifier));
    } else if (auto keypad = keypadKey(f)) {
        event = *keypad;
        event.modifiers = xtermModifiers(modifier);
    } else {
        event = simpleEvent(KeyEventType::Unrecognised);
        // A control byte does not belong to the sequence: leave it to be decoded.
        if (static_cast<unsigned char>(f) < 0x20) return i;
    }
    return i + 1;
}

// Walks the parameter bytes, then the intermediates, then one final byte. For Esc [ 1 ; 5 A both i
// and paramsEnd stop at 5, params is "1;5" and six bytes are used.
size_t KeyDecoder::decodeCsi(std::string_view in, bool final, KeyEvent& event) {
    size_t i = 2;
    auto inRange = [&](size_t at, char lo, char hi) { return in[at] >= lo && in[at] <= hi; };
    while (i < in.size() && i < kMaxSequence && inRange(i, 0x30, 0x3F)) ++i;
    size_t paramsEnd = i;
    while (i < in.size() && i < kMaxSequence && inRange(i, 0x20, 0x2F)) ++i;
    // Giving up at the limit, ahead of the wait for more input, keeps an unending run of digits
    // from being held in the buffer. The bytes after it are decoded afresh.
    if (i >= kMaxSequence) {
        event = simpleEvent(KeyEventType::Unrecognised);
        return i;
    }
    if (i >= in.size()) {
        if (!final) return 0;
        if (in.size() == 2) {
            event = characterEvent('[', {false, false, true});
            return 2;
        }
        event = simpleEvent(KeyEventType::Unrecognised);
        return in.size();
    }
    // The offending byte is not counted in the return value, so in Esc [ 1 Esc [ A the second
    // sequence still decodes as Up.
    if (!inRange(i, 0x40, 0x7E)) {
        // Broken off by a byte that cannot end it (an Esc or a control byte).
        event = simpleEvent(KeyEventType::Unrecognised);
        return i;
    }
    std::string_view params = in.substr(2, paramsEnd - 2);
    char privateMarker = 0;
    // Bytes from 3Ch to 3Fh mark private sequences. The marker is taken off so that
    // splitParameters sees numbers alone.
    if (!params.empty() && params[0] >= 0x3C) {
        privateMarker = params[0];
        params.remove_prefix(1);
    }
    if (i > paramsEnd) {
        // Intermediates: no key has them; a mode report does ("CSI ? mode ; state $ y").
        event = simpleEvent(KeyEventType::Unrecognised);
        // For example, Esc [ ? 2004 ; 1 $ y gives value 2004 and modeState 1.
        if (privateMarker == '?' && in.substr(paramsEnd, i - paramsEnd) == "$" && in[i] == 'y') {
            auto values = splitParameters(params);
            event = simpleEvent(KeyEventType::ModeReport);
            event.value = parameter(values, 0, 0, 0);
            event.modeState = parameter(values, 1, 0, 0);
        }
    } else {
        interpretCsi(privateMarker, params, in[i], event);
    }
    return i + 1;
}

void KeyDecoder::setModifierParameter(const std::vector<std::vector<int>>& params, size_t index,
                                      KeyEvent& event) const {
    // Modifiers are added to those the key already has, so the Shift implied by CSI Z survives.
    // The event type is the part after the colon: "5:3" is Ctrl with a release.
    event.modifiers = event.modifiers | xtermModifiers(parameter(params, index, 0, 1));
    int type = parameter(params, index, 1, 0);
    if (type == 2) {
        event.action = KeyAction::Repeat;
    } else if (type == 3) {
        event.action = KeyAction::Release;
    } else if (type == 1 || (options_.keyboardFlags & keyboard_flags::kReportEvents)) {
        // An omitted type counts as a press only when event reporting was asked for; otherwise
        // action keeps the value it had.
        event.action = KeyAction::Press;
    }
}

void KeyDecoder::interpretCsi(char privateMarker, std::string_view text, char f, KeyEvent& event) {
    auto params = splitParameters(text);
    if (privateMarker == '?' && f == 'u') {
        event = simpleEvent(KeyEventType::KeyboardProtocol);
        event.value = parameter(params, 0, 0, 0);
        return;
    }
    if (privateMarker == '?' && f == 'c') {
        event = simpleEvent(KeyEventType::DeviceAttributes);
        return;
    }
    event = simpleEvent(KeyEventType::Unrecognised);
    // The two private replies that matter were handled above. Any other private sequence stops
    // here, so that its final letter is not mistaken for a key.
    if (privateMarker != 0) return;
    int first = parameter(params, 0);
    if (f == 'u') {
        interpretProtocolKey(params, event);
        return;
    }
    if (f == '~' || f == '^' || f == '@') {
        if (f == '~' && first == 200) {
            // From the next decodeOne on, input goes through decodePasted.
            inPaste_ = true;
            event = simpleEvent(KeyEventType::PasteBegin);
            return;
        }
        if (f == '~' && first == 201) {
            // An end marker outside a paste is still reported, as can happen when it arrives after
            // expire has closed the paste.
            event = simpleEvent(KeyEventType::PasteEnd);
            return;
        }
        // The fields are put in the other protocol's order, so that CSI 27 ; 5 ; 99 ~ is handled
        // like CSI 99 ; 5 u: the letter c with Ctrl.
        if (f == '~' && first == 27) {
            // xterm's "modify other keys": CSI 27 ; modifier ; code ~
            std::vector<std::vector<int>> asProtocol = {
                {parameter(params, 2, 0, 0)}, params.size() > 1 ? params[1] : std::vector<int>{1}};
            interpretProtocolKey(asProtocol, event);
            return;
        }
        auto key = tildeKey(first);
        if (!key) return;
        event = keyEvent(key->first, key->second);
        // The number keeps apart keys that share a PcKey: Home sent as 1 and Home sent as 7 get
        // different values.
        event.terminalKey = kTildeKeys + static_cast<uint32_t>(first);
        // rxvt marks Ctrl, and Ctrl with Shift, by the final byte instead of by a parameter.
        if (f == '^') event.modifiers = event.modifiers | kCtrl;
        if (f == '@') event.modifiers = event.modifiers | kCtrlShift;
        setModifierParameter(params, 1, event);
        return;
    }
    if (f == 'Z') {
        event = keyEvent(pc_key::kTab, kShift);
        setModifierParameter(params, 1, event);
        return;
    }
    if (f == 'I' || f == 'O') {
        if (text.empty())
            event = simpleEvent(f == 'I' ? KeyEventType::FocusIn : KeyEventType::FocusOut);
        return;
    }
    if (auto key = letterKey(f)) {
        // Key forms have no first parameter or one of at most 1: CSI 1 ; 5 R is F3 with modifier
        // 5, while CSI 12 ; 40 R stays Unrecognised.
        if (first > 1) return;  // a report (cursor position), not a key
        event = keyEvent(*key);
        event.terminalKey = kLetterKeys + static_cast<uint32_t>(f);
        setModifierParameter(params, 1, event);
    }
}

// The first parameter holds the key code and, after a colon, its shifted form; the second holds
// the modifiers and event type; the third holds the text typed. Codes that match no case leave the
// event Unrecognised, without modifiers or terminalKey.
void KeyDecoder::interpretProtocolKey(const std::vector<std::vector<int>>& params,
                                      KeyEvent& event) {
    int code = parameter(params, 0, 0, 0);
    int shifted = parameter(params, 0, 1, 0);
    int text = parameter(params, 2, 0, 0);
    event = simpleEvent(KeyEventType::Unrecognised);
    auto key = [&](PcKey k) { event = keyEvent(k); };
    switch (code) {
        case 9:
            key(pc_key::kTab);
            break;
        case 13:
            key(pc_key::kEnter);
            break;
        case 27:
            key(pc_key::kEsc);
            break;
        case 8:
        case 127:
            key(pc_key::kBackspace);
            break;
        case 57409:
            event = characterEvent('.');
            break;
        case 57410:
            key(pc_key::kKeypadSlash);
            break;
        case 57411:
            key(pc_key::kKeypadStar);
            break;
        case 57412:
            key(pc_key::kKeypadMinus);
            break;
        case 57413:
            key(pc_key::kKeypadPlus);
            break;
        case 57414:
            key(pc_key::kKeypadEnter);
            break;
        case 57415:
            event = characterEvent('=');
            break;
        case 57416:
            event = characterEvent(',');
            break;
        case 57417:
            // From here to 57427 the codes become keypad keys, unlike the keypad digits in the
            // default branch, which become characters.
            key(pc_key::kKeypad4);
            break;
        case 57418:
            key(pc_key::kKeypad6);
            break;
        case 57419:
            key(pc_key::kKeypad8);
            break;
        case 57420:
            key(pc_key::kKeypad2);
            break;
        case 57421:
            key(pc_key::kKeypad9);
            break;
        case 57422:
            key(pc_key::kKeypad3);
            break;
        case 57423:
            key(pc_key::kKeypad7);
            break;
        case 57424:
            key(pc_key::kKeypad1);
            break;
        case 57425:
            key(pc_key::kKeypad0);
            break;
        case 57426:
            key(pc_key::kKeypadPoint);
            break;
        case 57427:
            key(pc_key::kKeypad5);
            break;
        case 57441:
            key(pc_key::kLeftShift);
            break;
        case 57442:
            key(pc_key::kLeftCtrl);
            break;
        case 57443:
            key(pc_key::kLeftAlt);
            break;
        case 57447:
            key(pc_key::kRightShift);
            break;
        case 57448:
            key(pc_key::kRightCtrl);
            break;
        case 57449:
            key(pc_key::kRightAlt);
            break;
        default:
            // Keypad digits run in order, so 57404 gives 5.
            if (code >= 57399 && code <= 57408) {
                event = characterEvent(static_cast<char32_t>('0' + (code - 57399)));
            } else if (code >= 0x20 && code < 57344 && !(code >= 0xD800 && code <= 0xDFFF)) {
                // The private use area starts at 57344 (E000h), so a protocol number without a
                // case of its own does not turn into a typed character.
                event = characterEvent(static_cast<char32_t>(code));
            }
            break;
    }
    if (event.type == KeyEventType::Unrecognised) return;
    // This is the code before Shift, set even when codepoint is replaced below, so a and A from
    // the same key have the same terminalKey.
    event.terminalKey = static_cast<uint32_t>(code);
    // The modifiers must be in place before the character is settled, because the steps below read
    // Shift and clear it.
    setModifierParameter(params, 1, event);
    if (event.type == KeyEventType::Character) {
        // The text the key types already has Shift applied to it.
        if (text >= 0x20 && text <= 0x10FFFF && !(text >= 0xD800 && text <= 0xDFFF)) {
            event.codepoint = static_cast<char32_t>(text);
            event.modifiers.shift = false;
        } else if (event.modifiers.shift && shifted > 0) {
            // CSI 97:65 ; 2 u becomes A with Shift cleared, as it is already applied. CSI 97 ; 2 u
            // offers no shifted form, so it stays a with Shift set.
            event.codepoint = static_cast<char32_t>(shifted);
            event.modifiers.shift = false;
        }
    }
}

}  // namespace pc
