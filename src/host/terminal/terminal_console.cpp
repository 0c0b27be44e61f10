#include "host/terminal/terminal_console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host/poll_event_loop.h"
#include "pc/dos/program.h"
#include "pc/machine.h"

namespace pc {

namespace {
KeyDecoderOptions decoderOptionsFor(const TerminalSession& session,
                                    const TerminalConsoleOptions& console) {
    KeyDecoderOptions options;
    options.charset = session.capabilities().charset;
    options.terminalKeys = session.capabilities().keys;
    options.keyboardFlags = session.keyboardFlags();
    options.eightBitMeta = session.eightBitMeta();
    if (console.escapeTimeout) options.escapeTimeout = *console.escapeTimeout;
    return options;
}
}  // namespace

std::optional<Nanos> escapeDelayFrom(const char* value) {
    if (!value || !*value) return std::nullopt;
    long long milliseconds = 0;
    for (const char* c = value; *c; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        milliseconds = milliseconds * 10 + (*c - '0');
        // Beyond a minute a lone Esc would never count as Esc.
        if (milliseconds > 60000) return std::nullopt;
    }
    return milliseconds * kMillisecond;
}

TerminalConsole::TerminalConsole(Machine& machine, PollEventLoop& events, TerminalSession& session,
                                 TerminalConsoleOptions options)
    : events_(events),
      session_(session),
      keyboard_(machine, decoderOptionsFor(session, options)),
      onHangup_([] {
          ::raise(SIGHUP);
          // Still here: SIGHUP is ignored (nohup). Nothing can reach the
          // program any more, so it ends all the same.
          throw ProgramTerminated{128 + SIGHUP};
      }) {
    if (options.showScreen) {
        display_ = std::make_unique<TerminalDisplay>(
            machine, session.capabilities(), session.size(),
            [&session](std::string_view bytes) { session.write(bytes); });
    }
    // Answers to the start-up queries may come after the first screen.
    keyboard_.setReplyHandler([this](const KeyEvent& reply) {
        session_.takeReply(reply);
        keyboard_.decoder().setKeyboardFlags(session_.keyboardFlags());
        keyboard_.decoder().setEightBitMeta(session_.eightBitMeta());
    });
    // While the program has a full type-ahead the terminal is not read:
    // the rest waits in the kernel, and its sender with it.
    terminalReader_ = events_.addReader(
        session_.fd(), [this] { readTerminal(); }, [this] { return !keyboard_.full(); });
    if (session_.changesFd() >= 0) {
        changesReader_ = events_.addReader(session_.changesFd(), [this] { takeChanges(); });
    }
    std::string early = session_.takePendingInput();
    if (!early.empty()) keyboard_.receive(early);
}

TerminalConsole::~TerminalConsole() {
    events_.removeReader(terminalReader_);
    if (changesReader_) events_.removeReader(changesReader_);
}

void TerminalConsole::readTerminal() {
    char buf[4096];
    ssize_t n = ::read(session_.fd(), buf, sizeof buf);
    if (n > 0) {
        keyboard_.receive(std::string_view(buf, static_cast<size_t>(n)));
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The terminal is gone: stop watching it, or poll would report it forever.
    events_.removeReader(terminalReader_);
    keyboard_.releaseAll();
    if (onHangup_) onHangup_();
}

void TerminalConsole::takeChanges() {
    bool continued = session_.takeChanges();
    if (!display_) return;
    // A resize often brings two notices (the kernel's SIGWINCH and the
    // resizer's own): one that leaves the size as it was changes nothing.
    TerminalSize size = session_.size();
    if (continued || size != display_->terminalSize()) display_->resize(size);
}

}  // namespace pc
