// The least a session can do: runs /bin/sh on a pty of its own and copies
// its output to standard output and standard input to it, one read and one
// write at a time, with nothing else on the way. bench/session_passthrough.py
// runs it beside the session: what it reaches is the most any program that
// puts a second pty between a shell and the terminal can pass through.
//
//   nuv_pty_relay

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main() {
    winsize size{};
    ::ioctl(0, TIOCGWINSZ, &size);
    termios mode{};
    ::tcgetattr(0, &mode);
    int fd = -1;
    pid_t pid = ::forkpty(&fd, nullptr, &mode, &size);
    if (pid < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (pid == 0) {
        ::execl("/bin/sh", "sh", static_cast<char*>(nullptr));
        _exit(127);
    }
    termios raw = mode;
    ::cfmakeraw(&raw);
    ::tcsetattr(0, TCSANOW, &raw);
    std::vector<char> buf(1 << 16);
    pollfd fds[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents != 0) {
            ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n <= 0 && errno != EINTR) break;
            if (n > 0 && !writeAll(1, buf.data(), static_cast<size_t>(n))) break;
        }
        if (fds[1].revents != 0) {
            ssize_t n = ::read(0, buf.data(), buf.size());
            if (n <= 0 && errno != EINTR) break;
            if (n > 0 && !writeAll(fd, buf.data(), static_cast<size_t>(n))) break;
        }
    }
    ::tcsetattr(0, TCSANOW, &mode);
    return 0;
}
