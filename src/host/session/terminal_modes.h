#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The terminal modes a hosted program sets with its output that the
// emulated screen does not keep: cursor-key and keypad modes, origin,
// autowrap and insert modes, the scroll region, bracketed paste, focus and
// mouse reporting, the cursor style, the character sets and the keyboard
// protocol flags. From them come the bytes that put the terminal back the way
// the program left it, and the bytes that make it plain for the dialer window.
class TerminalModes {
  public:
    // One complete escape sequence, or a lone SO or SI.
    void apply(std::string_view sequence);

    bool cursorKeysApplication() const { return cursorKeys_; }
    bool keypadApplication() const { return keypad_; }
    bool originMode() const { return origin_; }
    bool autowrap() const { return autowrap_; }
    bool insertMode() const { return insert_; }
    bool bracketedPaste() const { return paste_; }
    bool focusReports() const { return focus_; }
    const std::set<int>& mouseModes() const { return mouse_; }
    int scrollTop() const { return top_; }            // 1-based; 0 when the whole screen
    int scrollBottom() const { return bottom_; }      // 1-based; 0 when the whole screen
    int cursorStyle() const { return cursorStyle_; }  // DECSCUSR value, -1 when never set
    int keyboardFlags() const { return keyboardStack_.empty() ? 0 : keyboardStack_.back(); }
    // How many times the program has asked to switch between the normal and
    // the alternate screen (modes 47, 1047 and 1049).
    unsigned screenSwitches() const { return screenSwitches_; }
    // How many times the program has reset the terminal (RIS), which takes
    // some terminals (VTE's, WezTerm) back to their normal screen.
    unsigned fullResets() const { return fullResets_; }

    // Puts every tracked mode as the program set it (the cursor is left at the
    // scroll region's home when a region is set; place it afterwards).
    std::string restoreBytes() const;
    // The character sets as the program designated and selected them.
    std::string charsetBytes() const;
    // Mouse, paste and focus reports off; origin, insert mode, scroll region
    // and character sets plain, so that absolute drawing lands where meant.
    static std::string plainBytes();
    void reset();
    // The screen got fewer rows or columns: as xterm and tmux do then, the
    // scroll region is the whole screen again and origin mode is off (the
    // emulated screen does the same), so that neither a repaint nor the put
    // back after the window sets a region that no longer fits.
    void fitToSmallerScreen();

  private:
    void applyCsi(std::string_view body);
    void setPrivateMode(int mode, bool on);

    bool cursorKeys_ = false;
    bool keypad_ = false;
    bool origin_ = false;
    bool autowrap_ = true;
    bool insert_ = false;
    bool paste_ = false;
    bool focus_ = false;
    std::set<int> mouse_;
    int top_ = 0;
    int bottom_ = 0;
    int cursorStyle_ = -1;
    char g0_ = 'B';
    char g1_ = 'B';
    bool shiftedOut_ = false;
    std::vector<int> keyboardStack_;
    unsigned screenSwitches_ = 0;
    unsigned fullResets_ = 0;
};

// Cuts a hosted program's output into pieces that end between escape
// sequences and between UTF-8 characters, so that nothing can be put on the
// terminal in the middle of one.
class OutputScanner {
  public:
    // Where a sequence that may change the modes lies in the bytes scanned.
    struct Span {
        size_t start;
        size_t end;
    };
    // The length of the longest prefix of bytes, at most limit long, that
    // ends at such a boundary; 0 when there is none. A sequence that runs
    // on for more than kMaxSequence bytes is cut anyway. With `sequences`,
    // the sequences in that prefix that track() would give to the modes
    // are put there, so that the prefix need not be walked again
    // (trackFound).
    static size_t boundary(std::string_view bytes, size_t limit,
                           std::vector<Span>* sequences = nullptr);
    // A sequence that switches between the normal and the alternate screen,
    // or resets the terminal: where it lies in the bytes tracked, and the
    // modes just after it.
    struct ScreenSwitch {
        size_t start;
        size_t end;
        TerminalModes modes;
        bool fullReset = false;
    };
    // Calls modes.apply for every complete sequence in bytes (which start at
    // a boundary); each that switches screens or resets is added to `switches`.
    static void track(std::string_view bytes, TerminalModes& modes,
                      std::vector<ScreenSwitch>* switches = nullptr);
    // As track(), for bytes whose sequences boundary() found.
    static void trackFound(std::string_view bytes, const std::vector<Span>& sequences,
                           TerminalModes& modes, std::vector<ScreenSwitch>* switches = nullptr);

    static constexpr size_t kMaxSequence = 64 * 1024;

  private:
    static void applySequence(std::string_view bytes, size_t start, size_t end,
                              TerminalModes& modes, std::vector<ScreenSwitch>* switches);
};

}  // namespace pc
