/*
 * Builds the record of what a terminal can do that drawing and key reading work from, out of its
 * terminfo entry or, when none loads, out of a fixed xterm set. Both routes walk the same three
 * tables, which pair a capability name with the member it fills and an xterm value, and then set
 * the members that need more than one lookup. Capabilities with parameters become closures that
 * own their capability text, and several of them cache their answers. Lookups by name happen
 * between terminfo::load and terminfo::unload, whereas the closures run later, whenever a caller
 * needs a sequence.
 */
#include "host/terminal/terminal_capabilities.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "host/terminal/key_event.h"
#include "host/terminal/terminfo.h"

namespace pc {

namespace {

// fromTerminfo compares the entry's cup with this text exactly; an entry that spells the same
// motion differently goes through the formatter instead of ansiMove.
constexpr std::string_view kAnsiCursorAddress = "\x1b[%i%p1%d;%p2%dH";

void appendNumber(std::string& out, int n) {
    // The longest 32-bit int, -2147483648, takes 11 characters, so to_chars has room and its error
    // code need not be looked at.
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// Written out by hand: a frame addresses the cursor a few times, and
// printf's machinery would be the dearer part of each.
std::string ansiMove(int row, int column) {
    std::string out = "\x1b[";
    // Callers count from 0 and the terminal from 1: ansiMove(4, 9) gives ESC [5;10H.
    appendNumber(out, row + 1);
    out += ';';
    appendNumber(out, column + 1);
    out += 'H';
    return out;
}

// The flags go by position, Shift first and Ctrl second, so these constants depend on the order in
// which Modifiers takes them.
constexpr Modifiers kNone{}, kShift{true, false, false}, kCtrl{false, true, false};

// The keys a terminal description may name: standard capabilities, and
// the extended ones for modified cursor keys (suffix 2 Shift .. 7 Ctrl+Alt).
struct NamedKey {
    const char* name;
    PcKey key;
    Modifiers modifiers;
};
// Several names may lead to one PC key, as khome and ka1 do. Shifted up and down stand here as kri
// and kind; fromTerminfo adds kUP and kDN for them separately.
constexpr NamedKey kNamedKeys[] = {
    {"kcuu1", pc_key::kUp, kNone},
    {"kcud1", pc_key::kDown, kNone},
    {"kcub1", pc_key::kLeft, kNone},
    {"kcuf1", pc_key::kRight, kNone},
    {"khome", pc_key::kHome, kNone},
    {"kend", pc_key::kEnd, kNone},
    {"kich1", pc_key::kIns, kNone},
    {"kdch1", pc_key::kDel, kNone},
    {"kpp", pc_key::kPgUp, kNone},
    {"knp", pc_key::kPgDn, kNone},
    {"ka1", pc_key::kHome, kNone},
    {"ka3", pc_key::kPgUp, kNone},
    {"kc1", pc_key::kEnd, kNone},
    {"kc3", pc_key::kPgDn, kNone},
    {"kb2", pc_key::kKeypad5, kNone},
    {"kent", pc_key::kKeypadEnter, kNone},
    {"kcbt", pc_key::kTab, kShift},
    {"kbs", pc_key::kBackspace, kNone},
    {"kLFT", pc_key::kLeft, kShift},
    {"kRIT", pc_key::kRight, kShift},
    {"kri", pc_key::kUp, kShift},
    {"kind", pc_key::kDown, kShift},
    {"kHOM", pc_key::kHome, kShift},
    {"kEND", pc_key::kEnd, kShift},
    {"kIC", pc_key::kIns, kShift},
    {"kDC", pc_key::kDel, kShift},
    {"kPRV", pc_key::kPgUp, kShift},
    {"kNXT", pc_key::kPgDn, kShift},
    {"kf1", pc_key::functionKey(1), kNone},
    {"kf2", pc_key::functionKey(2), kNone},
    {"kf3", pc_key::functionKey(3), kNone},
    {"kf4", pc_key::functionKey(4), kNone},
    {"kf5", pc_key::functionKey(5), kNone},
    {"kf6", pc_key::functionKey(6), kNone},
    {"kf7", pc_key::functionKey(7), kNone},
    {"kf8", pc_key::functionKey(8), kNone},
    {"kf9", pc_key::functionKey(9), kNone},
    {"kf10", pc_key::functionKey(10), kNone},
    {"kf11", pc_key::functionKey(11), kNone},
    {"kf12", pc_key::functionKey(12), kNone},
};

struct ModifiedKey {
    const char* stem;
    PcKey key;
};
constexpr ModifiedKey kModifiedKeys[] = {
    {"kUP", pc_key::kUp},     {"kDN", pc_key::kDown},  {"kLFT", pc_key::kLeft},
    {"kRIT", pc_key::kRight}, {"kHOM", pc_key::kHome}, {"kEND", pc_key::kEnd},
    {"kIC", pc_key::kIns},    {"kDC", pc_key::kDel},   {"kPRV", pc_key::kPgUp},
    {"kNXT", pc_key::kPgDn},
};

// Callers take an empty result to mean that the entry lacks the capability.
std::string stringCapability(const char* name) {
    return withoutPadding(terminfo::string(name));
}

std::string parameterised(const std::string& capability, long parameter) {
    return withoutPadding(terminfo::format(capability, parameter));
}

// Whether a capability's output depends on its parameters alone: its
// static variables (%PA..%PZ) live on from one use to the next.
bool pureCapability(const std::string& capability) {
    // Looks at the character after each %P: a capital names a static variable and rules caching
    // out, a small letter does not. An escaped percent sign before a P can match as well, which
    // costs no more than the cache.
    for (size_t at = capability.find("%P"); at != std::string::npos;
         at = capability.find("%P", at + 2)) {
        if (at + 2 < capability.size() && capability[at + 2] >= 'A' && capability[at + 2] <= 'Z') {
            return false;
        }
    }
    return true;
}

// The renderer asks for the same motions, erases and repeats frame after
// frame, and prices ones it does not send: each answer is worked out by
// tiparm once and kept. Parameters are columns, rows and counts within a
// screen; larger ones are worked out each time.
std::function<std::string(int)> remembered(const std::string& capability,
                                           std::function<std::string(int)> make) {
    // The bare function goes back, so that every call runs the formatter and the static variables
    // are updated each time.
    if (!pureCapability(capability)) return make;
    constexpr int kMostKept = 1024;
    // The two vectors grow together; known tells an answer not yet worked out from one that is
    // really empty.
    struct Kept {
        std::vector<std::string> text;
        std::vector<bool> known;
    };
    // Copying a std::function copies its closure, so copies of the capabilities share this one
    // table through the pointer.
    auto kept = std::make_shared<Kept>();
    return [make = std::move(make), kept](int n) -> std::string {
        // A negative n has to be turned away before the cast below, which would make a huge index
        // of it.
        if (n < 0 || n >= kMostKept) return make(n);
        auto at = static_cast<size_t>(n);
        if (at >= kept->text.size()) {
            // If 79 is the first value asked for, both vectors get 80 entries, and only the last
            // of them is then worked out.
            kept->text.resize(at + 1);
            kept->known.resize(at + 1);
        }
        if (!kept->known[at]) {
            kept->text[at] = make(n);
            kept->known[at] = true;
        }
        return kept->text[at];
    };
}

// A capability with one parameter, or an empty function when there is none.
std::function<std::string(int)> withParameter(const std::string& capability) {
    // This test has to come before remembered, which returns a callable function even for an empty
    // capability.
    if (capability.empty()) return {};
    return remembered(capability, [capability](int n) { return parameterised(capability, n); });
}

// A scroll region: kept by its top row, for the bottom rows of each.
std::function<std::string(int, int)> scrollRegion(const std::string& csr) {
    // A cache in two levels: the index is the top row, and each element is a function that keeps
    // its own answers by bottom row. After (2, 20), a request for (2, 23) finds the function for
    // top row 2 already made and formats only the new bottom row.
    auto byTop = std::make_shared<std::vector<std::function<std::string(int)>>>();
    return [csr, byTop](int top, int bottom) {
        constexpr int kMostTops = 256;
        if (top < 0 || top >= kMostTops) {
            return withoutPadding(terminfo::format(csr, top, bottom));
        }
        auto at = static_cast<size_t>(top);
        if (at >= byTop->size()) byTop->resize(at + 1);
        // Taken after the resize, which may move the elements and would leave an earlier reference
        // dangling.
        auto& forTop = (*byTop)[at];
        if (!forTop) {
            // If csr uses static variables, remembered returns the function without a cache, and
            // each call through this element formats anew.
            forTop = remembered(
                csr, [csr, top](int b) { return withoutPadding(terminfo::format(csr, top, b)); });
        }
        return forTop(bottom);
    };
}

// rep takes the character and the count; the character comes first in
// every description that has it, and what follows it does the repeating.
std::function<std::string(int)> repeatAfterCharacter(const std::string& rep) {
    if (rep.empty()) return {};
    // Tries the entry with three x's to see that its output is one x followed by something without
    // another x. The xterm form gives x ESC [2b and passes. Where the character comes later or is
    // written again, cutting off the first byte would not leave a pure repeat, so the capability
    // counts as missing.
    std::string probe = withoutPadding(terminfo::format(rep, 'x', 3));
    if (probe.size() < 2 || probe[0] != 'x' || probe.find('x', 1) != std::string::npos) return {};
    return remembered(rep, [rep](int count) {
        // rep counts the character already on the screen, hence count + 1: for 4 more, the xterm
        // form is asked for 5 and gives x ESC [4b, of which the x is dropped. The rest does not
        // contain the character, so one cached answer per count serves whichever character was
        // sent.
        return withoutPadding(terminfo::format(rep, 'x', count + 1)).substr(1);
    });
}

std::string ansiParameter(const char* prefix, int n, char final) {
    return prefix + std::to_string(n) + final;
}

void addAnsiStyles(TerminalCapabilities& caps) {
    for (int i = 0; i < 8; ++i) {
        // Index 3 becomes 33 and 43, and its bright partner, index 11, becomes 93 and 103.
        caps.foreground[i] = "\x1b[3" + std::to_string(i) + "m";
        caps.background[i] = "\x1b[4" + std::to_string(i) + "m";
        caps.foreground[i + 8] = "\x1b[9" + std::to_string(i) + "m";
        caps.background[i + 8] = "\x1b[10" + std::to_string(i) + "m";
    }
}

void setLineDrawing(TerminalCapabilities& caps, std::string_view acsc) {
    caps.lineDrawingMap.fill(0);
    // acsc is a run of pairs, the DEC character and then the byte to send for it. An odd character
    // at the end has no partner and is left out.
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
        auto from = static_cast<unsigned char>(acsc[i]);
        // The map has 128 entries; going through unsigned char keeps a high byte from turning into
        // a negative index.
        if (from < 128) caps.lineDrawingMap[from] = acsc[i + 1];
    }
}

// The capabilities that are one string each, as tmux keeps its table: the
// terminfo name, the member it fills, and what an xterm sends (the set the
// tests and terminals without a description get).
struct StringCapability {
    const char* name;
    std::string TerminalCapabilities::*member;
    const char* xterm;
};
// The xterm sgr0 begins with the same ESC ( B as rmacs, so a reset of the attributes ends line
// drawing too, and smacs must be sent again to go on with it.
const StringCapability kStringCapabilities[] = {
    {"clear", &TerminalCapabilities::clearScreen, "\x1b[H\x1b[2J"},
    {"sgr0", &TerminalCapabilities::resetAttributes, "\x1b(B\x1b[m"},
    {"bold", &TerminalCapabilities::bold, "\x1b[1m"},
    {"blink", &TerminalCapabilities::blink, "\x1b[5m"},
    {"smul", &TerminalCapabilities::underline, "\x1b[4m"},
    {"rev", &TerminalCapabilities::reverse, "\x1b[7m"},
    {"civis", &TerminalCapabilities::cursorInvisible, "\x1b[?25l"},
    {"cnorm", &TerminalCapabilities::cursorVisible, "\x1b[?12l\x1b[?25h"},
    {"cr", &TerminalCapabilities::carriageReturn, "\r"},
    {"cud1", &TerminalCapabilities::cursorDown, "\n"},
    {"cuu1", &TerminalCapabilities::cursorUp, "\x1b[A"},
    {"cub1", &TerminalCapabilities::cursorLeft, "\b"},
    {"el", &TerminalCapabilities::eraseToEndOfLine, "\x1b[K"},
    {"ind", &TerminalCapabilities::scrollForward, "\n"},
    {"ri", &TerminalCapabilities::scrollReverse, "\x1bM"},
    {"smacs", &TerminalCapabilities::enterLineDrawing, "\x1b(0"},
    {"rmacs", &TerminalCapabilities::exitLineDrawing, "\x1b(B"},
    {"bel", &TerminalCapabilities::bell, "\a"},
    {"smcup", &TerminalCapabilities::enterAlternateScreen, "\x1b[?1049h"},
    {"rmcup", &TerminalCapabilities::exitAlternateScreen, "\x1b[?1049l"},
    {"smkx", &TerminalCapabilities::keypadTransmit, "\x1b[?1h\x1b="},
    {"rmkx", &TerminalCapabilities::keypadLocal, "\x1b[?1l\x1b>"},
    {"BE", &TerminalCapabilities::bracketedPasteOn, "\x1b[?2004h"},
    {"BD", &TerminalCapabilities::bracketedPasteOff, "\x1b[?2004l"},
};

// The capabilities that take one number each, with the final byte of the
// sequence an xterm sends for them (its hpa counts columns from 1).
struct NumberCapability {
    const char* name;
    std::function<std::string(int)> TerminalCapabilities::*member;
    char xtermFinal;
    int xtermOffset;
};
const NumberCapability kNumberCapabilities[] = {
    {"hpa", &TerminalCapabilities::moveToColumn, 'G', 1},
    {"cuf", &TerminalCapabilities::moveRight, 'C', 0},
    {"ech", &TerminalCapabilities::eraseCharacters, 'X', 0},
    {"indn", &TerminalCapabilities::scrollForwardBy, 'S', 0},
    {"rin", &TerminalCapabilities::scrollReverseBy, 'T', 0},
};

// The capabilities that are a flag each.
struct FlagCapability {
    const char* name;
    bool TerminalCapabilities::*member;
    bool xterm;
};
const FlagCapability kFlagCapabilities[] = {
    {"bce", &TerminalCapabilities::backColourErase, true},
    {"am", &TerminalCapabilities::autoMargins, true},
    {"xenl", &TerminalCapabilities::eatNewlineGlitch, true},
};

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as not set.
    return value && *value;
}

// tmux sets TMUX in the environment of everything it runs, GNU screen STY.
// A user may tell programs inside either that the terminal is an xterm, whose
// entry has rep: tmux before 3.4 repeats only plain ASCII, and screen (4.x)
// does not know rep at all, so that a repeated character shows once.
void fitRepeatToMultiplexer(TerminalCapabilities& caps) {
    // Has to run after repeatLast is assigned, or the assignment would bring the repeat back; both
    // routes through fromTerminfo keep that order.
    if (environmentSet("STY")) caps.repeatLast = nullptr;
    caps.repeatsOnlyAscii = environmentSet("TMUX");
}

}  // namespace

// Turns ab$<5>c into abc. A $ without a < after it, or a $< that is never closed, is ordinary text
// and stays.
std::string withoutPadding(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            size_t close = s.find('>', i);
            if (close != std::string_view::npos) {
                // Lands on the closing >, and the loop's own increment steps past it.
                i = close;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// Reads neither terminfo nor the environment. charset and described keep their defaults, Utf8 and
// true, until fromTerminfo overrides them when it falls back on this set.
TerminalCapabilities TerminalCapabilities::xtermLike() {
    TerminalCapabilities caps;
    for (const StringCapability& c : kStringCapabilities) caps.*c.member = c.xterm;
    for (const FlagCapability& c : kFlagCapabilities) caps.*c.member = c.xterm;
    for (const NumberCapability& c : kNumberCapabilities) {
        // The offset makes the difference between a position and a count: column 9 goes out as ESC
        // [10G, but a move right by 9 as ESC [9C.
        caps.*c.member = [c](int n) {
            return ansiParameter("\x1b[", n + c.xtermOffset, c.xtermFinal);
        };
    }
    addAnsiStyles(caps);
    // The style arrays hold 16 entries whatever this number says, so it must not serve as the
    // bound for indexing them.
    caps.colours = 256;
    caps.moveCursor = ansiMove;
    // In DECSCUSR 1 is a blinking block, 3 a blinking underline and 2 a steady block; fromTerminfo
    // passes the same 1 and 3 to Ss.
    caps.cursorBlock = "\x1b[1 q";
    caps.cursorUnderline = "\x1b[3 q";
    caps.cursorStyleReset = "\x1b[2 q";
    // CSI n b already means n more of the character before it, so no adjustment is needed here,
    // unlike with rep.
    caps.repeatLast = [](int n) { return ansiParameter("\x1b[", n, 'b'); };
    caps.setScrollRegion = [](int top, int bottom) {
        return "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r";
    };
    setLineDrawing(caps, "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~");
    // Arrows, Home and End are listed in the ESC O form, which an xterm sends in application
    // cursor mode; the ESC [?1h in smkx switches that on.
    caps.keys = {
        {"\x1bOA", pc_key::kUp, kNone},
        {"\x1bOB", pc_key::kDown, kNone},
        {"\x1bOD", pc_key::kLeft, kNone},
        {"\x1bOC", pc_key::kRight, kNone},
        {"\x1bOH", pc_key::kHome, kNone},
        {"\x1bOF", pc_key::kEnd, kNone},
        {"\x1b[2~", pc_key::kIns, kNone},
        {"\x1b[3~", pc_key::kDel, kNone},
        {"\x1b[5~", pc_key::kPgUp, kNone},
        {"\x1b[6~", pc_key::kPgDn, kNone},
        {"\x1bOP", pc_key::functionKey(1), kNone},
        {"\x1bOQ", pc_key::functionKey(2), kNone},
        {"\x1bOR", pc_key::functionKey(3), kNone},
        {"\x1bOS", pc_key::functionKey(4), kNone},
        {"\x1b[15~", pc_key::functionKey(5), kNone},
        {"\x1b[17~", pc_key::functionKey(6), kNone},
        {"\x1b[18~", pc_key::functionKey(7), kNone},
        {"\x1b[19~", pc_key::functionKey(8), kNone},
        {"\x1b[20~", pc_key::functionKey(9), kNone},
        {"\x1b[21~", pc_key::functionKey(10), kNone},
        {"\x1b[23~", pc_key::functionKey(11), kNone},
        {"\x1b[24~", pc_key::functionKey(12), kNone},
        {"\x1b[Z", pc_key::kTab, kShift},
        {"\x7f", pc_key::kBackspace, kNone},
        {"\x1bOM", pc_key::kKeypadEnter, kNone},
        {"\x1bOE", pc_key::kKeypad5, kNone},
        {"\x1b[1;5H", pc_key::kHome, kCtrl},
        {"\x1b[3;5~", pc_key::kDel, kCtrl},
    };
    return caps;
}

TerminalCapabilities TerminalCapabilities::fromTerminfo(const std::string& term, int fd) {
    if (!terminfo::load(term, fd)) {
        // Even without an entry, the charset and the limits on repeating come from the
        // environment.
        TerminalCapabilities caps = xtermLike();
        caps.charset = localeCharset();
        caps.described = false;
        fitRepeatToMultiplexer(caps);
        return caps;
    }
    TerminalCapabilities caps;
    for (const StringCapability& c : kStringCapabilities) caps.*c.member = stringCapability(c.name);
    for (const FlagCapability& c : kFlagCapabilities) caps.*c.member = terminfo::flag(c.name);
    for (const NumberCapability& c : kNumberCapabilities) {
        caps.*c.member = withParameter(stringCapability(c.name));
    }
    caps.colours = std::max(0, terminfo::number("colors"));
    std::string setaf = stringCapability("setaf");
    std::string setab = stringCapability("setab");
    // Colour needs both strings; with only one of them the count drops to 0 and no colour is
    // filled in.
    if (setaf.empty() || setab.empty()) caps.colours = 0;
    // An entry with 256 colours fills all 16 places, one with 8 leaves places 8 to 15 empty.
    int usable = std::min(caps.colours, 16);
    for (int i = 0; i < usable; ++i) {
        caps.foreground[i] = parameterised(setaf, i);
        caps.background[i] = parameterised(setab, i);
    }
    std::string cup = stringCapability("cup");
    caps.addressesCursor = !cup.empty();
    // Without cup, moveCursor is still callable and sends the ANSI form; only addressesCursor
    // tells that the entry did not offer it.
    if (cup == kAnsiCursorAddress || cup.empty()) {
        caps.moveCursor = ansiMove;
    } else {
        caps.moveCursor = [cup](int row, int column) {
            return withoutPadding(terminfo::format(cup, row, column));
        };
    }
    std::string ss = stringCapability("Ss");
    caps.cursorBlock = parameterised(ss, 1);
    caps.cursorUnderline = parameterised(ss, 3);
    // Se undoes what Ss did, so without Ss it stays empty even if the entry has it.
    caps.cursorStyleReset = ss.empty() ? std::string{} : stringCapability("Se");
    caps.repeatLast = repeatAfterCharacter(stringCapability("rep"));
    fitRepeatToMultiplexer(caps);
    caps.leftRightMargins = !stringCapability("smglr").empty() && !environmentSet("TMUX") &&
                            !environmentSet("STY") && !environmentSet("VTE_VERSION");
    // Without csr the member stays an empty function, which must be tested before it is called.
    if (std::string csr = stringCapability("csr"); !csr.empty()) {
        caps.setScrollRegion = scrollRegion(csr);
    }
    setLineDrawing(caps, stringCapability("acsc"));
    std::string sync = stringCapability("Sync");
    caps.beginSynchronized = parameterised(sync, 1);
    caps.endSynchronized = parameterised(sync, 2);
    // The pair is replaced as a whole even if just one is missing, so that the on and off strings
    // belong together.
    if (caps.bracketedPasteOn.empty() || caps.bracketedPasteOff.empty()) {
        // Terminals that do not know the mode ignore the request.
        caps.bracketedPasteOn = "\x1b[?2004h";
        caps.bracketedPasteOff = "\x1b[?2004l";
    }
    caps.charset = localeCharset();

    auto addKey = [&](const std::string& sequence, PcKey key, Modifiers mods) {
        if (sequence.empty()) return;
        // A single printable ASCII byte would turn an ordinary typed character into a special key.
        // Lone control bytes and 0x7F pass, since Backspace commonly sends one of them.
        if (sequence.size() == 1 && sequence[0] >= 0x20 && sequence[0] < 0x7F) return;
        caps.keys.push_back({sequence, key, mods});
    };
    // Nothing filters duplicates: a sequence that the entry gives under two names is added twice,
    // with the plain names ahead of the numbered ones.
    for (const NamedKey& k : kNamedKeys) addKey(stringCapability(k.name), k.key, k.modifiers);
    for (const ModifiedKey& k : kModifiedKeys) {
        // xterm's parameter is 1 plus Shift 1, Alt 2 and Ctrl 4, so 2 to 8 covers every mix of the
        // three: kLFT5 is Left with 5 - 1 = 4, Ctrl.
        for (int parameter = 2; parameter <= 8; ++parameter) {
            std::string name = std::string(k.stem) + std::to_string(parameter);
            addKey(stringCapability(name.c_str()), k.key, xtermModifiers(parameter));
        }
    }
    addKey(stringCapability("kUP"), pc_key::kUp, kShift);
    addKey(stringCapability("kDN"), pc_key::kDown, kShift);
    // No lookup by name follows. The closures in caps carry their own text and need only
    // terminfo::format afterwards.
    terminfo::unload();
    return caps;
}

TerminalCharset localeCharset() {
    // The order of precedence for locale variables: the first that is not empty wins. The name
    // found serves only if newlocale fails below.
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string name;
    for (const char* var : names) {
        const char* value = std::getenv(var);
        if (value && *value) {
            name = value;
            break;
        }
    }
    std::string codeset;
    // The empty name takes the locale from the environment and leaves the process's global locale
    // alone, so the answer does not depend on an earlier setlocale.
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
        // The text belongs to the locale object, so it is copied before freelocale.
        codeset = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
    } else {
        codeset = name;  // not installed here: go by the name
    }
    // Compare without case and punctuation: "UTF-8", "utf8", "ISO-8859-1", "iso88591".
    std::string plain;
    for (char c : codeset) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            plain.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    // Searched for anywhere, because a locale name may carry a modifier after the codeset:
    // de_DE.UTF-8@euro becomes dedeutf8euro.
    if (plain.find("utf8") != std::string::npos) return TerminalCharset::Utf8;
    // Matching only at the end keeps ISO-8859-15 out: its plain form iso885915 contains iso88591
    // but does not end with it.
    if (plain.ends_with("iso88591") || plain.ends_with("latin1")) return TerminalCharset::Latin1;
    return TerminalCharset::Ascii;
}

}  // namespace pc
