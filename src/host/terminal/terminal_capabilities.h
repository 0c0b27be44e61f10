#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "pc/key_strokes.h"

namespace pc {

// How the terminal shows characters beyond ASCII.
enum class TerminalCharset { Utf8, Latin1, Ascii };

// A key sequence the terminal's description names, and the PC key it is.
struct TerminalKeySequence {
    std::string sequence;
    PcKey key;
    Modifiers modifiers;
};

// What differs between terminals, as far as drawing the PC screen and
// reading its keys goes. Strings are ready to send (padding removed);
// empty means the terminal lacks the capability.
struct TerminalCapabilities {
    std::string clearScreen;
    std::string resetAttributes;               // sgr0
    std::array<std::string, 16> foreground{};  // ANSI colour order: black, red, green, yellow, ...
    std::array<std::string, 16> background{};
    int colours = 8;
    std::string bold, blink, underline, reverse;
    // Cursor addressing with 0-based row and column.
    std::function<std::string(int row, int column)> moveCursor;
    std::string cursorInvisible, cursorVisible;
    std::string cursorBlock, cursorUnderline, cursorStyleReset;  // empty without cursor styles
    std::string enterLineDrawing, exitLineDrawing;
    std::array<char, 128>
        lineDrawingMap{};  // DEC graphics character -> what the terminal wants; 0 = none
    // Cursor motions cheaper than addressing (hpa, cuf, cr, cud1, cuu1,
    // cub1); a function is empty when the terminal lacks it.
    std::function<std::string(int column)> moveToColumn;
    std::function<std::string(int columns)> moveRight;
    std::string carriageReturn, cursorDown, cursorUp, cursorLeft;
    // Erasing fills with the current background colour (bce); without it
    // erased cells take the terminal's default colours.
    bool backColourErase = false;
    std::string eraseToEndOfLine;                           // el
    std::function<std::string(int count)> eraseCharacters;  // ech, the cursor stays
    // What to send right after a character to show it `count` more times (rep).
    std::function<std::string(int count)> repeatLast;
    // rep repeats only a character of plain ASCII: tmux before 3.4 drops a
    // repeat of any other, and a user may well tell programs inside it that
    // the terminal is an xterm, whose entry has rep.
    bool repeatsOnlyAscii = false;
    // Scrolling a region of rows (csr, 0-based and inclusive; the cursor is
    // anywhere afterwards), then scrolling it with the cursor on its bottom
    // row (ind, indn) or its top row (ri, rin).
    std::function<std::string(int top, int bottom)> setScrollRegion;
    std::string scrollForward, scrollReverse;
    std::function<std::string(int lines)> scrollForwardBy, scrollReverseBy;
    bool autoMargins = true;
    // Left and right margins (DECLRMM, mode 69, and DECSLRM): the entry has
    // smglr, as xterm's has, and no multiplexer or VTE stands in between
    // (they ignore them, whatever terminal type they are given out as).
    bool leftRightMargins = false;
    bool eatNewlineGlitch = true;  // the cursor stays in the last column after writing there
    std::string beginSynchronized, endSynchronized;
    std::string bell;
    std::string enterAlternateScreen, exitAlternateScreen;
    std::string keypadTransmit, keypadLocal;
    std::string bracketedPasteOn, bracketedPasteOff;
    TerminalCharset charset = TerminalCharset::Utf8;
    std::vector<TerminalKeySequence> keys;
    // The terminal type had a terminfo entry (else this is the xterm-like set).
    bool described = true;
    // The entry has cursor addressing (cup); "dumb" and the like have not.
    bool addressesCursor = true;

    // An xterm as described by a common terminfo entry, with 16 colours and
    // cursor styles; tests use it so that output does not depend on the host.
    static TerminalCapabilities xtermLike();
    // The description of terminal type `term` from terminfo (TERM when
    // empty), read for output on fd; the xterm-like set when there is none.
    static TerminalCapabilities fromTerminfo(const std::string& term, int fd);
};

// The charset of the user's locale (LC_ALL, LC_CTYPE, LANG), for a
// terminal that follows it.
TerminalCharset localeCharset();

// A terminfo string without its padding ("$<5>").
std::string withoutPadding(std::string_view capability);

}  // namespace pc
