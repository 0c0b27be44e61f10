#include "host/session/hosted_shell.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/session/screen_restore.h"
#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"
#include "pc/text_screen.h"

namespace pc {

namespace {
// The rows the machine's window covers (0-based, end excluded).
constexpr int kWindowFirstRow = 14;
constexpr int kWindowEndRow = 25;
}  // namespace

HostedShell::HostedShell(Parts parts)
    : parts_(parts),
      renderer_(parts.terminal.capabilities(), parts.terminal.size().rows,
                parts.terminal.size().columns),
      size_(parts.terminal.size()) {
    parts_.machine.addTimedDevice(ptyInputRetry_);
    // Typing faster than the machine takes keys (a long paste) waits in
    // the terminal until the keyboard has caught up.
    terminalReader_ = parts_.events.addReader(
        parts_.terminal.fd(), [this] { readTerminal(); },
        [this] { return !parts_.keyboard.backlogged(); });
    if (parts_.terminal.changesFd() >= 0) {
        changesReader_ =
            parts_.events.addReader(parts_.terminal.changesFd(), [this] { terminalChanged(); });
    }
    // Before the machine waits, everything written goes on its way.
    idleObserver_ = parts_.machine.addIdleObserver([this] {
        parts_.output.push();
        drawWindow();
    });
    std::string early = parts_.terminal.takePendingInput();
    if (!early.empty()) parts_.keyboard.receive(early);
}

HostedShell::~HostedShell() {
    parts_.machine.removeTimedDevice(ptyInputRetry_);
    parts_.machine.removeIdleObserver(idleObserver_);
    if (ptyWatch_) parts_.events.removeReader(ptyWatch_);
    if (exitWatch_) parts_.events.removeReader(exitWatch_);
    if (terminalReader_) parts_.events.removeReader(terminalReader_);
    if (changesReader_) parts_.events.removeReader(changesReader_);
}

bool HostedShell::start(const std::vector<std::string>& argv,
                        const std::vector<std::pair<std::string, std::string>>& environment) {
    PtyProcess::Options options;
    options.argv = argv;
    options.rows = size_.rows;
    options.columns = size_.columns;
    options.mode = &parts_.terminal.savedMode();
    options.environment = environment;
    pty_ = PtyProcess::start(options);
    if (!pty_) return false;
    readBuffer_.resize(kReadSize);
    ptyWatch_ = parts_.events.addReader(
        pty_->fd(),
        [this] {
            ptyDrained_ = false;
            readPty();
        },
        [this] { return wantsPty(); });
    if (pty_->exitFd() >= 0) {
        // Told once: the descriptor stays readable from then on.
        exitWatch_ = parts_.events.addReader(pty_->exitFd(), [this] {
            shellExited_ = true;
            parts_.events.removeReader(exitWatch_);
            exitWatch_ = 0;
        });
    }
    return true;
}

bool HostedShell::wantsPty() const {
    return pty_ && !ptyEnded_ && !windowUp_ && pending_.size() < kMaxPending;
}

// One read a round, on the machine's thread: the work on what it brought
// gives the kernel time to pass on the next bytes, so that the next read
// comes back fuller and seldom has to wait for the pty's worker, and no
// other thread has to be woken to hand them over.
void HostedShell::readPty() {
    if (!wantsPty()) return;
    ssize_t n = ::read(pty_->fd(), readBuffer_.data(), readBuffer_.size());
    if (n > 0) {
        pending_.append(readBuffer_.data(), static_cast<size_t>(n));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        ptyDrained_ = true;
        return;
    }
    // EIO: every holder of the pty's other side has gone.
    ptyEnded_ = true;
}

void HostedShell::readTerminal() {
    char buf[4096];
    ssize_t n = ::read(parts_.terminal.fd(), buf, sizeof buf);
    if (n > 0) {
        parts_.keyboard.receive(std::string_view(buf, static_cast<size_t>(n)));
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The terminal is gone: end as a hangup would end us, and where hangups
    // are ignored (nohup), end the session all the same: no one can use it.
    // What runs in the machine now (the window, say) ends first.
    parts_.events.removeReader(terminalReader_);
    terminalReader_ = 0;
    ::raise(SIGHUP);
    terminalGone_ = true;
    throw ProgramTerminated{128 + SIGHUP};
}

void HostedShell::writePtyInput() {
    while (!ptyInput_.empty() && pty_ && !ptyEnded_) {
        ssize_t n = ::write(pty_->fd(), ptyInput_.data(), ptyInput_.size());
        if (n > 0) {
            ptyInput_.erase(0, static_cast<size_t>(n));
            // Its answer (an echo) is read in the rounds that follow, even
            // while keys keep the machine from waiting on the event loop.
            ptyDrained_ = false;
            continue;
        }
        // The program is not reading: keep the rest for a later round.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) ptyInput_.clear();
        break;
    }
    if (!ptyInput_.empty() && pty_ && !ptyEnded_) {
        ptyInputRetry_.startFrom(parts_.machine.now());
    } else {
        ptyInputRetry_.stop();
    }
}

bool HostedShell::step(const ProgramContext& context) {
    Machine& m = parts_.machine;
    bool busy = false;
    // Read on without waiting for the machine to idle, so that a program
    // that writes a lot never waits for a round trip through the event loop;
    // once a read found nothing, the event loop says when there is more.
    if (!ptyDrained_) readPty();
    if (!pending_.empty()) {
        size_t length = OutputScanner::boundary(pending_.view(), kPiece, &pieceSequences_);
        // A sequence longer than a piece (a long string: a title, a
        // clipboard copy, an image) is cut: the program's output goes on.
        if (length == 0 && (ptyEnded_ || pending_.size() >= kPiece))
            length = std::min(pending_.size(), kPiece);
        if (length > 0) {
            parts_.output.setPipelined(!windowUp_);
            m.pokeBlock({context.dataSegment, 0},
                        std::span<const uint8_t>(
                            reinterpret_cast<const uint8_t*>(pending_.view().data()), length));
            Registers r;
            r.setAh(0x40);
            r.bx = 1;
            r.cx = static_cast<uint16_t>(length);
            r.ds = context.dataSegment;
            r.dx = 0;
            // The session's output is handed these bytes, as they are, by the
            // write: their sequences were found already.
            parts_.output.expect(pending_.view().substr(0, length), &pieceSequences_);
            m.interrupt(0x21, r);
            parts_.output.expect({}, nullptr);
            pending_.consume(length);
            parts_.keyboard.setKeyboardFlags(parts_.modes.keyboardFlags());
            busy = true;
        }
    }
    if (!busy) {
        // The output has paused (an echo, a prompt): on its way at once.
        parts_.output.push();
    }
    // Keys wait in the machine while the program has not taken what it was given.
    bool room = ptyInput_.size() < kMaxPtyInput;
    Registers ready;
    ready.setAh(0x11);
    m.interrupt(0x16, ready);
    if (!ready.zero() && room) {
        uint16_t slot = m.peek16({bda::kSegment, bda::kKeyboardHead});
        Registers read;
        read.setAh(0x10);
        m.interrupt(0x16, read);
        parts_.keyboard.wordTaken(slot);
        busy = true;
    }
    if (room) ptyInput_ += parts_.keyboard.takeReady();
    writePtyInput();
    // Whether the shell is still there is asked (a system call) once the
    // event loop has heard it end (or, where it cannot hear that, whenever
    // the output pauses), and now and then while the output flows, when the
    // event loop does not run.
    bool askReap = shellExited_ ||
                   (busy ? ++stepsSinceReap_ >= kStepsBetweenReaps : pty_ && pty_->exitFd() < 0);
    if (askReap) stepsSinceReap_ = 0;
    if (pty_ && !ptyEnded_ && askReap && pty_->reap()) {
        // The shell is gone: what it (or a program it left behind) has
        // written is still shown, then the session ends.
        char buf[16384];
        ssize_t n;
        while ((n = ::read(pty_->fd(), buf, sizeof buf)) > 0)
            pending_.append(buf, static_cast<size_t>(n));
        ptyEnded_ = true;
    }
    if ((ptyEnded_ && pending_.empty()) || terminalGone_) return false;
    if (!busy) {
        Registers idle;
        m.interrupt(0x28, idle);
    }
    return true;
}

TextScreen HostedShell::windowScreen() {
    TextScreen screen = captureScreen(parts_.machine);
    std::vector<uint16_t> image = parts_.mirror.imageOf(parts_.screen);
    int columns = screen.columns;
    for (int r = 0; r < screen.rows; ++r) {
        if (r >= kWindowFirstRow && r < kWindowEndRow) continue;
        for (int c = 0; c < columns && c < parts_.mirror.columns(); ++c) {
            screen.cells[static_cast<size_t>(r) * columns + c] =
                image[static_cast<size_t>(r) * parts_.mirror.columns() + c];
        }
    }
    return screen;
}

void HostedShell::drawWindow() {
    if (!windowUp_) return;
    // A window the terminal cannot hold whole is not drawn cut off: the
    // message stands in its place until the terminal is large enough.
    std::vector<std::string> notice = terminalTooSmallNotice(size_);
    if (!notice.empty()) {
        if (!noticeShown_) write(renderer_.notice(notice));
        noticeShown_ = true;
        return;
    }
    std::string frame = renderer_.frame(windowScreen());
    if (!frame.empty()) write(frame);
}

void HostedShell::adoptShownScreen() {
    TextScreen shown = captureScreen(parts_.machine);
    std::vector<uint16_t> image = parts_.mirror.imageOf(parts_.screen);
    if (shown.cells.size() == image.size()) shown.cells = image;
    renderer_.adopt(shown);
}

void HostedShell::windowChanged(bool up) {
    if (up == windowUp_) return;
    windowUp_ = up;
    parts_.output.settle();
    if (up) {
        parts_.keyboard.setWindowUp(true);
        parts_.mirror.update(parts_.screen);
        write(TerminalModes::plainBytes());
        adoptShownScreen();
        noticeShown_ = false;
        return;
    }
    if (noticeShown_) {
        // The message covered the whole terminal: all of it comes back.
        noticeShown_ = false;
        write(repaintWhole(parts_.screen, parts_.modes));
    } else {
        // The window's rows as the program left them, then its modes.
        int top = parts_.mirror.pcRowOf(parts_.screen, 0);
        std::string out = TerminalModes::plainBytes();
        out += parts_.screen.paintRows(kWindowFirstRow - top, kWindowEndRow - top);
        out += restoreTail();
        write(out);
    }
    parts_.mirror.updateAll(parts_.screen);
    parts_.keyboard.setWindowUp(false);
}

std::string HostedShell::restoreTail() const {
    return restoreTailFor(parts_.screen, parts_.modes);
}

void HostedShell::terminalChanged() {
    parts_.terminal.takeChanges();
    parts_.output.settle();
    TerminalSize now = parts_.terminal.size();
    size_ = now;
    if (pty_) pty_->resize(now.rows, now.columns);
    if (now.rows < parts_.screen.rows() || now.columns < parts_.screen.columns()) {
        parts_.modes.fitToSmallerScreen();
    }
    parts_.screen.resize(now.rows, now.columns);
    renderer_.resize(now.rows, now.columns);
    // Everything again: the terminal may have moved its lines its own way.
    if (windowUp_) {
        // The message, or everything at the new size and the window over it.
        noticeShown_ = false;
        if (terminalLargeEnough(now)) {
            std::string out = TerminalModes::plainBytes() + "\x1b[H\x1b[2J";
            out += parts_.screen.paintRows(0, parts_.screen.rows());
            write(out);
            adoptShownScreen();
        }
        drawWindow();
        return;
    }
    write(repaintWhole(parts_.screen, parts_.modes));
    parts_.mirror.update(parts_.screen);
}

}  // namespace pc
