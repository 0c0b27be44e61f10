#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/poll_event_loop.h"
#include "host/session/byte_queue.h"
#include "host/session/emulated_screen.h"
#include "host/session/pty_process.h"
#include "host/session/session_keyboard.h"
#include "host/session/session_output.h"
#include "host/session/terminal_modes.h"
#include "host/session/text_mirror.h"
#include "host/terminal/terminal_renderer.h"
#include "host/terminal/terminal_session.h"
#include "pc/dos/program.h"
#include "pc/far_ptr.h"
#include "pc/timed_device.h"

namespace pc {

class Machine;

// A program (the user's shell) hosted on a pty inside a machine session.
// Its output is read from the pty and handed to the machine's foreground
// program in pieces that end between escape sequences; that program writes
// each through INT 21h (so DOS is busy while it does) to the session's
// output, which passes it to the terminal. Keys come back through the
// machine's keyboard and BIOS. While a window of the machine's own is up,
// the pty is not read (the hosted program waits, nothing is lost), the
// terminal shows the machine's screen, and afterwards the covered rows and
// the terminal modes the program had set are put back from the emulated
// screen. A resize of the terminal resizes the pty and the emulated screen.
// Wakes the idle machine now and then while keys wait for a program that
// does not take them: the pty's room is not watched, and nothing else may
// come to wake the machine (a program that reads its input in silence).
class RetryTimer : public TimedDevice {
  public:
    static constexpr Nanos kInterval = 20 * kMillisecond;
    void startFrom(Nanos now) { due_ = now + kInterval; }
    void stop() { due_ = kNever; }
    // Once: the program's next round starts it again while keys still wait.
    // Left due, it would keep the machine from sleeping while a window of
    // its own is up and no round runs.
    void advanceTo(Nanos now) override {
        if (now >= due_) due_ = kNever;
    }
    Nanos nextEventTime() const override { return due_; }

  private:
    Nanos due_ = kNever;
};

class HostedShell {
  public:
    struct Parts {
        Machine& machine;
        PollEventLoop& events;
        TerminalSession& terminal;
        EmulatedScreen& screen;
        TextMirror& mirror;
        TerminalModes& modes;
        SessionKeyboard& keyboard;
        SessionOutput& output;
    };
    HostedShell(Parts parts);
    ~HostedShell();
    HostedShell(const HostedShell&) = delete;
    HostedShell& operator=(const HostedShell&) = delete;

    // Starts the program on a pty of the terminal's size; false when it cannot.
    bool start(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& environment);
    // The machine's window is about to cover the screen (true) or has put it back (false).
    void windowChanged(bool up);
    bool windowUp() const { return windowUp_; }
    // One round of the foreground program: a piece of output, a key, or
    // the DOS idle call. False once the hosted program has ended and all
    // its output is shown.
    bool step(const ProgramContext& context);

    // What the pop-down and a resize send after painting: the program's
    // modes, pen and cursor as it left them.
    std::string restoreTail() const;

    static constexpr size_t kPiece = 32 * 1024;
    static constexpr uint16_t kPieceParagraphs = kPiece / 16;
    static constexpr size_t kMaxPending = 256 * 1024;
    static constexpr size_t kMaxPtyInput = 64 * 1024;
    static constexpr size_t kReadSize = 64 * 1024;
    static constexpr int kStepsBetweenReaps = 64;

  private:
    // Whether the pty is to be read now: not while the window is up (the
    // program waits, as under DOS), nor while enough output waits to be shown.
    bool wantsPty() const;
    void readPty();
    void readTerminal();
    void terminalChanged();
    void writePtyInput();
    void drawWindow();
    // Takes it that the terminal shows the hosted program's screen, with
    // the machine's own rows where the mirror does not reach.
    void adoptShownScreen();
    TextScreen windowScreen();
    void write(std::string_view bytes) { parts_.terminal.write(bytes); }

    Parts parts_;
    std::unique_ptr<PtyProcess> pty_;
    std::vector<char> readBuffer_;
    TerminalRenderer renderer_;
    ByteQueue pending_;  // output read, not yet written
    // The sequences found in the piece being written, for its modes.
    std::vector<OutputScanner::Span> pieceSequences_;
    std::string ptyInput_;  // keys for the program, not yet taken by the pty
    int ptyWatch_ = 0;
    int exitWatch_ = 0;
    int terminalReader_ = 0;
    int changesReader_ = 0;
    int idleObserver_ = 0;
    bool ptyEnded_ = false;
    bool ptyDrained_ = false;   // the last read found nothing: wait for the event loop
    bool shellExited_ = false;  // the event loop heard the shell end
    bool terminalGone_ = false;
    bool windowUp_ = false;
    bool noticeShown_ = false;  // the terminal shows "too small" in place of the window
    int stepsSinceReap_ = 0;
    TerminalSize size_{};
    RetryTimer ptyInputRetry_;
};

// The machine's foreground program while a program is hosted: it runs the
// shell's rounds until the shell ends, and calls `between` after each.
class HostedShellFeeder : public Program {
  public:
    HostedShellFeeder(HostedShell& shell, std::function<void()> between)
        : shell_(shell), between_(std::move(between)) {}
    void run(const ProgramContext& context) override {
        while (shell_.step(context)) {
            if (between_) between_();
        }
    }

  private:
    HostedShell& shell_;
    std::function<void()> between_;
};

}  // namespace pc
