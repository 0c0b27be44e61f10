#pragma once

#include <termios.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/key_event.h"
#include "host/terminal/terminal_capabilities.h"
#include "host/terminal/write_behind.h"
#include "pc/clock.h"

namespace pc {

struct TerminalSize {
    int rows = 0;
    int columns = 0;
    friend bool operator==(TerminalSize, TerminalSize) = default;
};

// The size of the terminal on fd (TIOCGWINSZ), if it reports one.
std::optional<TerminalSize> queryTerminalSize(int fd);
// The size of the process's terminal (device, /dev/tty by default), if it has one.
std::optional<TerminalSize> queryTerminalSize(const std::string& device = "/dev/tty");

// The PC screen is 80 columns by 25 rows; the programs never use its top
// row, so a terminal of 24 rows shows rows 2 to 25.
constexpr TerminalSize kMinimumTerminalSize{24, 80};

// Whether a terminal of this size can show the programs' screens.
inline bool terminalLargeEnough(TerminalSize size, TerminalSize needed = kMinimumTerminalSize) {
    return size.rows >= needed.rows && size.columns >= needed.columns;
}

// What a program says when the terminal is too small for its screen: before
// it draws anything ("... and start again."), or in place of the screen
// while it runs (`whileRunning`); nullopt when it fits.
std::optional<std::string> terminalTooSmallMessage(TerminalSize size, bool whileRunning = false,
                                                   TerminalSize needed = kMinimumTerminalSize);

// The message shown in place of a program's screen while the terminal is
// too small for it, broken at blanks into lines that fit the terminal's
// width; empty when the screen fits.
std::vector<std::string> terminalTooSmallNotice(TerminalSize size);

// Run by the session's signal handlers on every way out they handle (the
// end and crash signals), after the terminal is back and before the signal
// ends the process; so it must be async-signal-safe and bounded. The host
// hangs up its modem lines here. nullptr removes it.
using SessionExitHook = void (*)();
void setSessionExitHook(SessionExitHook hook);

struct TerminalSessionOptions {
    std::string device = "/dev/tty";
    std::string term;  // the terminal type; TERM when empty
    // Its description, when the caller has read it already (for `term`).
    std::optional<TerminalCapabilities> capabilities;
    // Draw on the alternate screen, so that the user's screen comes back at the end.
    bool alternateScreen = true;
    // Ask for the progressive keyboard protocol (presses, releases, bare modifiers).
    bool keyboardProtocol = true;
    // Wait for the terminal's answers to the start-up queries before going
    // on (the key tester shows what they were). Otherwise the queries are
    // only sent, the screen is drawn at once, and the console hands each
    // answer to takeReply() when it comes.
    bool awaitReplies = true;
    // Application keypad and bracketed paste from the start (a session that
    // hosts a program leaves those to the program).
    bool applicationKeypad = true;
    bool bracketedPaste = true;
    // Sent first whenever the terminal is put back, by a signal too: what a
    // hosted program may have switched on that the session does not
    // otherwise undo (mouse reports, insert mode, a scroll region, ...).
    std::string restoreFirst;
    // How long to wait for the terminal to answer the start-up queries.
    Nanos replyTimeout = 300 * kMillisecond;
    // Output is written by a thread of its own (WriteBehind), so that a
    // program that relays a lot goes on while the terminal takes it.
    bool writeBehind = false;
};

// Owns the terminal while a machine uses it: raw mode, the alternate screen,
// application keypad, bracketed paste and the progressive keyboard protocol
// where the terminal has it. Everything is put back when the session ends,
// and also when the process is ended by any signal whose default is to end
// it (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGUSR1, ...), crash
// signals included (the bytes for that are prepared in advance, so the
// signal handler only writes them and resets the terminal mode; it runs on
// a stack of its own, so a stack overflow does not stop it). A signal that
// was ignored when the session began stays ignored. A stop signal
// (SIGTSTP) hands the terminal back until the process continues.
// One session at a time.
class TerminalSession {
  public:
    explicit TerminalSession(TerminalSessionOptions options = {});
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    int fd() const { return fd_; }
    // The terminal's line settings from before the session.
    const termios& savedMode() const { return saved_; }
    const TerminalCapabilities& capabilities() const { return caps_; }
    TerminalSize size() const;
    // Readable after the terminal was resized or the process continued
    // after a stop; takeChanges() drains it, and says whether the process
    // continued (the screen was the shell's meanwhile and must be drawn again).
    int changesFd() const;
    bool takeChanges();
    void write(std::string_view bytes);
    // With write-behind, written once a batch has gathered, at the next
    // write, or at push(); whoever writes so calls push() when it pauses.
    void writeSoon(std::string_view bytes);
    void push();
    // Input typed before the session took the terminal, and what arrived
    // while it waited for the terminal's replies.
    std::string takePendingInput();
    // The progressive keyboard protocol's flags in effect, 0 when it is off.
    int keyboardFlags() const { return keyboardFlags_; }
    // The terminal sends Alt+key with the eighth bit set (xterm's mode 1034).
    bool eightBitMeta() const { return eightBitMeta_ && keyboardFlags_ == 0; }
    // An answer to the start-up queries that came in with the keys; moves
    // the keyboard protocol on as the waiting negotiation would.
    void takeReply(const KeyEvent& reply);
    bool alternateScreen() const { return options_.alternateScreen; }
    // The terminal is a Linux virtual console.
    bool linuxConsole() const { return linuxConsole_; }

  private:
    void enterRawMode();
    // Input the terminal held when raw mode began.
    std::string typedAhead() const;
    std::string startupQueries() const;
    void negotiateKeyboard();
    std::string awaitReplies(int& protocolFlags);
    void pushKeyboardProtocol();
    void settleKeyboardFlags(int active);
    void buildRestoreBytes();

    TerminalSessionOptions options_;
    int fd_ = -1;
    termios saved_{};
    TerminalCapabilities caps_;
    std::string pendingInput_;
    int keyboardFlags_ = 0;
    bool eightBitMeta_ = false;
    bool linuxConsole_ = false;
    // Where the negotiation stands when the answers come with the keys.
    enum class Negotiation { Done, FirstQuery, SecondQuery };
    Negotiation negotiation_ = Negotiation::Done;
    std::unique_ptr<WriteBehind> writeBehind_;
};

}  // namespace pc
