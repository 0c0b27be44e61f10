/*
 * Keeps a fixed table of serial ports and, when the program ends, sends the modem its last bytes,
 * drops DTR and RTS, and puts the port's settings back. A slot is filled by attach, follows the
 * device through opened, applied, sent and closed, and is emptied by detach. leave and leaveAll
 * act on what the slot holds at that moment, even for a port already closed if it is still marked
 * as dialled. The state sits in plain static storage, so the leaving path needs no allocation and
 * no device object.
 */
#include "host/serial_exit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pc::serial_exit {

namespace {

// The sig_atomic_t fields can be read or stored whole even when a signal interrupts; sent and
// setDialled rely on this and block nothing. The other fields are changed by the setters with
// signals blocked.
struct Slot {
    volatile sig_atomic_t attached = 0;
    volatile sig_atomic_t dialled = 0;
    volatile sig_atomic_t fd = -1;
    char path[512] = {};
    char lockFile[600] = {};
    termios found{};
    bool haveFound = false;
    termios settings{};
    bool haveSettings = false;
    Nanos characterTime = 0;
    // Characters sent since the last line end.
    volatile sig_atomic_t unfinished = 0;
};

Slot slots[kSlots];
char leaveBytes[64] = {};
size_t leaveLength = 0;
Nanos leavePause = 0;
char leaveLineEnd = '\r';

// Changes are made with signals blocked, so a handler never sees half of one.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

  private:
    sigset_t previous_;
};

bool valid(int slot) {
    return slot >= 0 && slot < kSlots;
}

// Cuts text that does not fit and always terminates it; size must be at least 1.
void copy(char* to, size_t size, const std::string& from) {
    size_t n = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

Nanos monotonicNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Nanos>(ts.tv_sec) * kSecond + ts.tv_nsec;
}

// Signals can end poll early, so the time left is worked out anew each round. It is rounded up to
// whole milliseconds, since rounding down would make poll spin at the end: 1,041,666 ns waits 2
// ms. Zero or negative durations return at once.
void pause(Nanos duration) {
    Nanos until = monotonicNow() + duration;
    for (Nanos left = duration; left > 0; left = until - monotonicNow()) {
        ::poll(nullptr, 0, static_cast<int>((left + kMillisecond - 1) / kMillisecond));
    }
}

// The PID in a lock file written as ten ASCII characters, 0 when none.
long lockPid(const char* lockFile) {
    if (!lockFile[0]) return 0;
    int fd = ::open(lockFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    char text[32];
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    long pid = 0;
    // Leading spaces are skipped and the first other non-digit ends the number, so "      1234\n"
    // gives 1234. A failed read leaves n negative and the result 0.
    for (ssize_t i = 0; i < n; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            pid = pid * 10 + (text[i] - '0');
        } else if (text[i] != ' ' || pid != 0) {
            break;
        }
    }
    return pid;
}

// A live process other than this one named by the lock file.
bool lockedByOther(const char* lockFile) {
    long pid = lockPid(lockFile);
    if (pid <= 0 || pid == ::getpid()) return false;
    // Signal 0 only tests whether the process exists; EPERM means that it does but belongs to
    // another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Gives up silently at the deadline or on a hard error. A full output queue is waited on in steps
// of up to 10 ms, so the deadline is checked regularly.
void writeAll(int fd, const char* data, size_t length, Nanos deadline) {
    while (length > 0 && monotonicNow() < deadline) {
        ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
}

// Returns true only if the port was open on entry and has now been closed here. SerialDevice's
// destructor depends on that to forget its own descriptor rather than close it a second time.
bool leaveSlot(Slot& s) {
    if (!s.attached) return false;
    int fd = s.fd;
    if (fd < 0 && !s.dialled) return false;
    bool wasOpen = fd >= 0;
    // One deadline covers erasing, sending and draining together, so a stuck line cannot add up a
    // full budget for each.
    Nanos deadline = monotonicNow() + kLeaveBudget;
    if (!wasOpen) {
        // The line was given back after the call; take it again for the
        // hang-up unless another program has it now.
        if (lockedByOther(s.lockFile)) return false;
        fd = ::open(s.path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        // Settings recorded at an earlier open are kept, because those are the ones to put back.
        if (!s.haveFound) s.haveFound = ::tcgetattr(fd, &s.found) == 0;
        if (s.haveSettings) ::tcsetattr(fd, TCSANOW, &s.settings);
    }
    // The modem takes commands only while DTR is on.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
    // Never shorter than one character time, so bytes are not queued faster than the line sends
    // them.
    Nanos pauseEach = std::max(leavePause, s.characterTime);
    auto sendPaced = [&](char c) {
        writeAll(fd, &c, 1, deadline);
        pause(std::min(pauseEach, deadline - monotonicNow()));
    };
    // Also on a line given back: what it last got may have been cut short.
    int unfinished = leaveLength > 0 ? std::min(static_cast<int>(s.unfinished), kMostErased) : 0;
    for (int i = 0; i < unfinished && monotonicNow() < deadline; ++i) sendPaced(kModemBackspace);
    for (size_t i = 0; i < leaveLength && monotonicNow() < deadline; ++i) {
        sendPaced(leaveBytes[i]);
    }
    s.unfinished = 0;
    // Must come before DTR drops, or the modem could miss the end of the command. With no time
    // left the budget is 0, and whatever is still queued is discarded.
    drain(fd, s.characterTime, std::max<Nanos>(0, deadline - monotonicNow()));
    ::ioctl(fd, TIOCMBIC, &lines);
    if (s.haveFound) ::tcsetattr(fd, TCSANOW, &s.found);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    // The process is about to end: its lock goes with it.
    if (lockPid(s.lockFile) == ::getpid()) ::unlink(s.lockFile);
    // With both cleared, a second call for this slot returns at the top and sends nothing.
    s.fd = -1;
    s.dialled = 0;
    return wasOpen;
}

}  // namespace

// Bytes beyond the 64 that leaveBytes holds are dropped.
void setLeaveBytes(std::string_view bytes, Nanos pauseAfterEach, char lineEnd) {
    SignalsBlocked blocked;
    leaveLength = std::min(bytes.size(), sizeof leaveBytes);
    std::memcpy(leaveBytes, bytes.data(), leaveLength);
    leavePause = pauseAfterEach;
    leaveLineEnd = lineEnd;
}

void sent(int slot, uint8_t byte) {
    if (!valid(slot)) return;
    Slot& s = slots[slot];
    if (static_cast<char>(byte) == leaveLineEnd) {
        // A line end completes the command, leaving nothing to erase.
        s.unfinished = 0;
    } else if (s.unfinished < kMostErased) {
        s.unfinished = s.unfinished + 1;
    }
}

void setDialled(int slot, bool dialled) {
    if (valid(slot)) slots[slot].dialled = dialled ? 1 : 0;
}

void attach(int slot, const std::string& path, const std::string& lockFile) {
    if (!valid(slot)) return;
    SignalsBlocked blocked;
    Slot& s = slots[slot];
    s = Slot{};
    copy(s.path, sizeof s.path, path);
    copy(s.lockFile, sizeof s.lockFile, lockFile);
    s.attached = 1;
}

void detach(int slot) {
    if (!valid(slot)) return;
    SignalsBlocked blocked;
    slots[slot] = Slot{};
}

void opened(int slot, int fd, const termios& found) {
    if (!valid(slot)) return;
    SignalsBlocked blocked;
    slots[slot].found = found;
    slots[slot].haveFound = true;
    slots[slot].fd = fd;
}

void applied(int slot, const termios& settings, Nanos characterTime) {
    if (!valid(slot)) return;
    SignalsBlocked blocked;
    slots[slot].settings = settings;
    slots[slot].haveSettings = true;
    slots[slot].characterTime = characterTime;
}

// Only the descriptor is forgotten. Settings, paths and the dialled mark stay, so that leaveSlot
// can reopen the port for the hang-up.
void closed(int slot) {
    if (!valid(slot)) return;
    SignalsBlocked blocked;
    slots[slot].fd = -1;
}

bool owesLeave(int slot) {
    return valid(slot) && slots[slot].attached && (slots[slot].fd >= 0 || slots[slot].dialled);
}

void leaveAll() {
    for (Slot& s : slots) leaveSlot(s);
}

// Blocks signals for the whole farewell, so a handler cannot start a second one on the same slot
// midway.
bool leave(int slot) {
    if (!valid(slot)) return false;
    SignalsBlocked blocked;
    return leaveSlot(slots[slot]);
}

// Waits until the kernel's queue and the UART's transmitter are both empty, or the budget runs
// out. A device that does not support one of the queries, such as a pty without a line status
// register, counts as empty for it.
void drain(int fd, Nanos characterTime, Nanos budget) {
    Nanos deadline = monotonicNow() + budget;
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0) queued = 0;
        unsigned int lsr = 0;
        bool shifting = ::ioctl(fd, TIOCSERGETLSR, &lsr) == 0 && !(lsr & TIOCSER_TEMT);
        if (queued <= 0 && !shifting) return;
        Nanos left = deadline - monotonicNow();
        if (left <= 0) break;
        // Sleeps about one character at a time but at least a millisecond, so fast lines are not
        // polled in a tight loop.
        pause(std::min(left, std::max<Nanos>(kMillisecond, characterTime)));
    }
    // Whatever could not leave in time is dropped, so that close does not
    // wait for it (the kernel would, up to its closing_wait of 30 s).
    ::tcflush(fd, TCOFLUSH);
}

}  // namespace pc::serial_exit
