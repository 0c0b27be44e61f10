#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "host/poll_event_loop.h"
#include "host/terminal/terminal_display.h"
#include "host/terminal/terminal_keyboard.h"
#include "host/terminal/terminal_session.h"
#include "pc/event_loop.h"

namespace pc {

class Machine;

struct TerminalConsoleOptions {
    // Draw the machine's text screen (off for tools that only read keys).
    bool showScreen = true;
    // How long a lone Esc waits for the rest of a sequence (ESCDELAY); the
    // decoder's own default when unset.
    std::optional<Nanos> escapeTimeout;
};

// ESCDELAY as ncurses reads it: milliseconds, a whole number from 0; nullopt
// for anything else.
std::optional<Nanos> escapeDelayFrom(const char* value);

// A running machine's console on the real terminal: reads the terminal
// whenever the event loop finds it readable and types what arrives on the
// machine's keyboard, draws the machine's screen, and follows resizes.
class TerminalConsole {
  public:
    TerminalConsole(Machine& machine, PollEventLoop& events, TerminalSession& session,
                    TerminalConsoleOptions options = {});
    ~TerminalConsole();
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    TerminalKeyboard& keyboard() { return keyboard_; }
    // Null when the screen is not shown.
    TerminalDisplay* display() { return display_.get(); }
    // What to do when the terminal goes away (end of input or a read error).
    // By default the process gets SIGHUP, which ends it as a hangup would;
    // where SIGHUP is ignored the program is ended (ProgramTerminated).
    void setHangupHandler(std::function<void()> handler) { onHangup_ = std::move(handler); }

  private:
    void readTerminal();
    void takeChanges();

    PollEventLoop& events_;
    TerminalSession& session_;
    TerminalKeyboard keyboard_;
    std::unique_ptr<TerminalDisplay> display_;
    std::function<void()> onHangup_;
    int terminalReader_ = 0;
    int changesReader_ = 0;
};

}  // namespace pc
