#include "host/terminal/terminal_session.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/real_clock.h"
#include "host/terminal/key_decoder.h"
#include "host/write_all.h"

namespace pc {

namespace {

// What the signal handlers need to put the terminal back. It lives outside
// the session because a handler can reach nothing else; it is filled in
// before the handlers are installed and changed only with them blocked.
struct EmergencyState {
    int fd = -1;
    termios saved{};
    termios raw{};
    char restore[1024] = {};
    size_t restoreLength = 0;
    char enter[1024] = {};
    size_t enterLength = 0;
    int changes[2] = {-1, -1};
    bool linuxConsole = false;
};
EmergencyState emergency;
std::atomic<bool> sessionActive{false};
std::atomic<SessionExitHook> exitHook{nullptr};
struct sigaction previousActions[NSIG];

// Every signal whose default action ends the process: each puts the
// terminal back first (onEndSignal, the one way out they all take). A
// signal the process was started with ignored (SIGHUP under nohup) stays
// ignored.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGSEGV,   SIGBUS,
                               SIGFPE,  SIGILL,  SIGABRT, SIGALRM, SIGUSR1,   SIGUSR2,
                               SIGXCPU, SIGXFSZ, SIGSYS,  SIGPIPE, SIGVTALRM, SIGPROF};
// The crash signals come when the stack may be what failed (an overflow):
// their handler runs on a stack of its own.
constexpr std::size_t kSignalStackSize = 64 * 1024;
alignas(16) char signalStack[kSignalStackSize];
bool handled[NSIG] = {};
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// Async-signal-safe: write(2), tcsetattr(3) and ioctl(2) only.
void putTerminalBack() {
    writeAll(emergency.fd, emergency.restore, emergency.restoreLength);
    ::tcsetattr(emergency.fd, TCSANOW, &emergency.saved);
    if (emergency.linuxConsole) ::ioctl(emergency.fd, KIOCSOUND, 0);
}

volatile sig_atomic_t stoppedBySignal = 0;

void noteChange(char what) {
    if (emergency.changes[1] < 0) return;
    [[maybe_unused]] ssize_t n = ::write(emergency.changes[1], &what, 1);
}

void onEndSignal(int signal) {
    int savedErrno = errno;
    putTerminalBack();
    if (SessionExitHook hook = exitHook.load()) hook();
    // Let the signal do what it would have done without us.
    ::sigaction(signal, &previousActions[signal], nullptr);
    ::raise(signal);
    errno = savedErrno;
}

void onResize(int) {
    int savedErrno = errno;
    noteChange('w');
    errno = savedErrno;
}

void onStop(int) {
    int savedErrno = errno;
    putTerminalBack();
    stoppedBySignal = 1;
    // SIGSTOP, not SIGTSTP again: the kernel discards terminal stop signals
    // for a process group without a parent shell, and the program would run
    // on with the terminal handed back.
    ::raise(SIGSTOP);
    errno = savedErrno;
}

void onContinue(int) {
    if (!stoppedBySignal) return;
    stoppedBySignal = 0;
    int savedErrno = errno;
    ::tcsetattr(emergency.fd, TCSANOW, &emergency.raw);
    writeAll(emergency.fd, emergency.enter, emergency.enterLength);
    noteChange('c');  // the screen must be drawn again
    errno = savedErrno;
}

void blockSignals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndSignals) sigaddset(&set, s);
    for (int s : kOtherSignals) sigaddset(&set, s);
    ::sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void setEmergencyBytes(const std::string& enter, const std::string& restore) {
    blockSignals(true);
    size_t e = std::min(enter.size(), sizeof emergency.enter);
    std::memcpy(emergency.enter, enter.data(), e);
    emergency.enterLength = e;
    size_t r = std::min(restore.size(), sizeof emergency.restore);
    std::memcpy(emergency.restore, restore.data(), r);
    emergency.restoreLength = r;
    blockSignals(false);
}

void installSignalStack() {
    stack_t stack{};
    stack.ss_sp = signalStack;
    stack.ss_size = sizeof signalStack;
    ::sigaltstack(&stack, nullptr);
}

void installHandlers() {
    installSignalStack();
    struct sigaction action {};
    // One way out at a time: a second end signal waits until the first
    // handler (and the exit hook's hang-up) is done.
    sigemptyset(&action.sa_mask);
    for (int s : kEndSignals) sigaddset(&action.sa_mask, s);
    for (int s : kEndSignals) {
        ::sigaction(s, nullptr, &previousActions[s]);
        handled[s] = previousActions[s].sa_handler != SIG_IGN;
        if (!handled[s]) continue;
        action.sa_handler = onEndSignal;
        action.sa_flags = SA_ONSTACK;
        ::sigaction(s, &action, nullptr);
    }
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = onResize;
    ::sigaction(SIGWINCH, &action, &previousActions[SIGWINCH]);
    action.sa_handler = onStop;
    ::sigaction(SIGTSTP, &action, &previousActions[SIGTSTP]);
    action.sa_handler = onContinue;
    ::sigaction(SIGCONT, &action, &previousActions[SIGCONT]);
}

void removeHandlers() {
    for (int s : kEndSignals) {
        if (handled[s]) ::sigaction(s, &previousActions[s], nullptr);
    }
    for (int s : kOtherSignals) ::sigaction(s, &previousActions[s], nullptr);
}

constexpr std::string_view kQueryKeyboard = "\x1b[?u";
constexpr std::string_view kQueryAttributes = "\x1b[c";
// Whether xterm's "meta sets the eighth bit" (eightBitInput) is on.
constexpr std::string_view kQueryEightBitMeta = "\x1b[?1034$p";
constexpr int kEightBitMetaMode = 1034;
constexpr std::string_view kFocusOn = "\x1b[?1004h";
constexpr std::string_view kFocusOff = "\x1b[?1004l";
// Cancels a sequence a frame may have been in the middle of.
constexpr std::string_view kCancel = "\x18";

}  // namespace

void setSessionExitHook(SessionExitHook hook) {
    exitHook = hook;
}

std::optional<TerminalSize> queryTerminalSize(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return std::nullopt;
    return TerminalSize{ws.ws_row, ws.ws_col};
}

std::optional<TerminalSize> queryTerminalSize(const std::string& device) {
    int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<TerminalSize> size = queryTerminalSize(fd);
    ::close(fd);
    return size;
}

std::optional<std::string> terminalTooSmallMessage(TerminalSize size, bool whileRunning,
                                                   TerminalSize needed) {
    if (terminalLargeEnough(size, needed)) return std::nullopt;
    return "This terminal has " + std::to_string(size.columns) + " columns and " +
           std::to_string(size.rows) + " rows; the PC screen needs at least " +
           std::to_string(needed.columns) + " columns and " + std::to_string(needed.rows) +
           (whileRunning ? " rows. Please enlarge the window."
                         : " rows. Please enlarge the window and start again.\n");
}

std::vector<std::string> terminalTooSmallNotice(TerminalSize size) {
    std::optional<std::string> message = terminalTooSmallMessage(size, true);
    std::vector<std::string> lines;
    if (!message) return lines;
    std::string line;
    size_t at = 0;
    while (at < message->size()) {
        size_t end = message->find(' ', at);
        if (end == std::string::npos) end = message->size();
        std::string word = message->substr(at, end - at);
        at = end + 1;
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > size.columns) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

TerminalSession::TerminalSession(TerminalSessionOptions options) : options_(std::move(options)) {
    if (sessionActive.exchange(true)) throw std::logic_error("a terminal session is already open");
    fd_ = ::open(options_.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || ::tcgetattr(fd_, &saved_) != 0) {
        int error = errno;
        if (fd_ >= 0) ::close(fd_);
        sessionActive = false;
        throw std::runtime_error("cannot use the terminal " + options_.device + ": " +
                                 std::strerror(error));
    }
    caps_ = options_.capabilities ? *options_.capabilities
                                  : TerminalCapabilities::fromTerminfo(options_.term, fd_);
    int keyboardType = 0;
    linuxConsole_ = ::ioctl(fd_, KDGKBTYPE, &keyboardType) == 0;

    emergency = EmergencyState{};
    emergency.fd = fd_;
    emergency.saved = saved_;
    emergency.linuxConsole = linuxConsole_;
    if (::pipe2(emergency.changes, O_CLOEXEC | O_NONBLOCK) != 0) {
        emergency.changes[0] = emergency.changes[1] = -1;
    }
    buildRestoreBytes();
    installHandlers();
    enterRawMode();
    if (options_.keyboardProtocol) {
        if (options_.awaitReplies) {
            negotiateKeyboard();
        } else {
            write(startupQueries());
            negotiation_ = Negotiation::FirstQuery;
        }
    }
    if (options_.writeBehind) writeBehind_ = std::make_unique<WriteBehind>(fd_);
}

TerminalSession::~TerminalSession() {
    // What the program wrote reaches the terminal before it is put back.
    writeBehind_.reset();
    blockSignals(true);
    writeAll(fd_, emergency.restore, emergency.restoreLength);
    ::tcsetattr(fd_, TCSADRAIN, &saved_);
    if (linuxConsole_) ::ioctl(fd_, KIOCSOUND, 0);
    removeHandlers();
    blockSignals(false);
    for (int& end : emergency.changes) {
        if (end >= 0) ::close(end);
        end = -1;
    }
    ::close(fd_);
    emergency.fd = -1;
    sessionActive = false;
}

void TerminalSession::buildRestoreBytes() {
    std::string enter;
    std::string restore(kCancel);
    restore += options_.restoreFirst;
    if (options_.alternateScreen) enter += caps_.enterAlternateScreen;
    if (options_.applicationKeypad) enter += caps_.keypadTransmit;
    if (options_.bracketedPaste) enter += caps_.bracketedPasteOn;
    if (keyboardFlags_ != 0) {
        enter += "\x1b[>" + std::to_string(keyboard_flags::kAll) + "u";
        enter += kFocusOn;
        restore += "\x1b[<u";
        restore += kFocusOff;
    }
    restore += caps_.bracketedPasteOff;
    restore += caps_.exitLineDrawing;
    restore += caps_.resetAttributes;
    restore += caps_.cursorStyleReset;
    restore += caps_.cursorVisible;
    restore += caps_.keypadLocal;
    if (options_.alternateScreen) {
        // Without an alternate screen the user's screen cannot come back; at
        // least leave a clean one.
        restore +=
            caps_.exitAlternateScreen.empty() ? caps_.clearScreen : caps_.exitAlternateScreen;
    }
    setEmergencyBytes(enter, restore);
}

void TerminalSession::enterRawMode() {
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    blockSignals(true);
    emergency.raw = raw;
    blockSignals(false);
    // What was typed before is kept, as a PC keeps the keys typed while a
    // program loads: the line discipline hands it over in raw mode.
    ::tcsetattr(fd_, TCSADRAIN, &raw);
    pendingInput_ += typedAhead();
    write(std::string_view(emergency.enter, emergency.enterLength));
}

std::string TerminalSession::typedAhead() const {
    std::string typed;
    char buf[4096];
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        typed.append(buf, static_cast<size_t>(n));
    }
    // Each Enter was turned into a line feed on the way in; it is a CR again.
    if ((saved_.c_iflag & ICRNL) && !(saved_.c_iflag & INLCR)) {
        std::replace(typed.begin(), typed.end(), '\n', '\r');
    }
    return typed;
}

std::string TerminalSession::awaitReplies(int& protocolFlags) {
    // Everything that is not a reply is the user's typing: keep it for later.
    KeyDecoderOptions options;
    options.charset = caps_.charset;
    KeyDecoder decoder(options);
    std::string typed;
    RealClock clock;
    Nanos deadline = clock.now() + options_.replyTimeout;
    bool attributesSeen = false;
    while (!attributesSeen) {
        Nanos left = deadline - clock.now();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>((left + kMillisecond - 1) / kMillisecond));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buf[512];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        for (KeyEvent& e :
             decoder.feed(std::string_view(buf, static_cast<size_t>(n)), clock.now())) {
            if (e.type == KeyEventType::KeyboardProtocol) {
                protocolFlags = e.value;
            } else if (e.type == KeyEventType::DeviceAttributes) {
                attributesSeen = true;
            } else if (e.type == KeyEventType::ModeReport) {
                if (e.value == kEightBitMetaMode) {
                    eightBitMeta_ = e.modeState == 1 || e.modeState == 3;
                }
            } else {
                typed += e.raw;
            }
        }
    }
    return typed + decoder.takeHeld();
}

std::string TerminalSession::startupQueries() const {
    // Only xterm has the eight-bit meta mode; other terminals are not asked.
    std::string term = options_.term;
    if (term.empty()) term = std::getenv("TERM") ? std::getenv("TERM") : "";
    std::string metaQuery = term.rfind("xterm", 0) == 0 ? std::string(kQueryEightBitMeta) : "";
    return std::string(kQueryKeyboard) + metaQuery + std::string(kQueryAttributes);
}

void TerminalSession::negotiateKeyboard() {
    write(startupQueries());
    int flags = -1;
    pendingInput_ += awaitReplies(flags);
    if (flags < 0) return;  // the terminal does not know the protocol
    pushKeyboardProtocol();
    int active = -1;
    pendingInput_ += awaitReplies(active);
    settleKeyboardFlags(active);
}

void TerminalSession::pushKeyboardProtocol() {
    keyboardFlags_ = keyboard_flags::kAll;
    buildRestoreBytes();
    write("\x1b[>" + std::to_string(keyboard_flags::kAll) + "u" + std::string(kFocusOn));
    // Ask again: the terminal reports the flags it really took.
    write(std::string(kQueryKeyboard) + std::string(kQueryAttributes));
}

void TerminalSession::settleKeyboardFlags(int active) {
    keyboardFlags_ = active < 0 ? keyboard_flags::kAll : active;
    if (keyboardFlags_ == 0) {
        write("\x1b[<u" + std::string(kFocusOff));
        buildRestoreBytes();
    }
}

void TerminalSession::takeReply(const KeyEvent& reply) {
    if (reply.type == KeyEventType::ModeReport) {
        if (reply.value == kEightBitMetaMode) {
            eightBitMeta_ = reply.modeState == 1 || reply.modeState == 3;
        }
        return;
    }
    bool protocol = reply.type == KeyEventType::KeyboardProtocol;
    bool attributes = reply.type == KeyEventType::DeviceAttributes;
    switch (negotiation_) {
        case Negotiation::Done:
            return;
        case Negotiation::FirstQuery:
            // The protocol's answer comes before the attributes; attributes
            // alone mean the terminal does not know the protocol.
            if (protocol) {
                pushKeyboardProtocol();
                negotiation_ = Negotiation::SecondQuery;
            } else if (attributes) {
                negotiation_ = Negotiation::Done;
            }
            return;
        case Negotiation::SecondQuery:
            if (protocol) {
                settleKeyboardFlags(reply.value);
                negotiation_ = Negotiation::Done;
            } else if (attributes) {
                settleKeyboardFlags(-1);
                negotiation_ = Negotiation::Done;
            }
            return;
    }
}

TerminalSize TerminalSession::size() const {
    if (auto s = queryTerminalSize(fd_)) return *s;
    return {24, 80};
}

int TerminalSession::changesFd() const {
    return emergency.changes[0];
}

bool TerminalSession::takeChanges() {
    char buf[64];
    bool continued = false;
    for (ssize_t n;
         emergency.changes[0] >= 0 && (n = ::read(emergency.changes[0], buf, sizeof buf)) > 0;) {
        continued |= std::find(buf, buf + n, 'c') != buf + n;
    }
    return continued;
}

void TerminalSession::write(std::string_view bytes) {
    if (writeBehind_) return writeBehind_->write(bytes);
    writeAll(fd_, bytes.data(), bytes.size());
}

void TerminalSession::writeSoon(std::string_view bytes) {
    if (writeBehind_) return writeBehind_->writeSoon(bytes);
    writeAll(fd_, bytes.data(), bytes.size());
}

void TerminalSession::push() {
    if (writeBehind_) writeBehind_->push();
}

std::string TerminalSession::takePendingInput() {
    std::string pending;
    pending.swap(pendingInput_);
    return pending;
}

}  // namespace pc
