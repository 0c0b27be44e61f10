#include "host/session/pty_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace pc {

std::unique_ptr<PtyProcess> PtyProcess::start(const Options& options) {
    if (options.argv.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    int master = -1, slave = -1;
    termios mode{};
    if (options.mode) mode = *options.mode;
    if (::openpty(&master, &slave, nullptr, options.mode ? &mode : nullptr, &size) != 0) {
        return nullptr;
    }
    // Everything the child needs is prepared before fork: it may only call
    // async-signal-safe functions afterwards.
    std::vector<char*> argv;
    for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [n, v] : options.environment) replaced = replaced || n == name;
        if (!replaced) environment.push_back(entry);
    }
    for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The child tells why it could not run the program through a pipe that
    // its exec closes: nothing comes through it when the program runs.
    int failure[2];
    if (::pipe2(failure, O_CLOEXEC) != 0) {
        int error = errno;
        ::close(master);
        ::close(slave);
        errno = error;
        return nullptr;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        int error = errno;
        ::close(master);
        ::close(slave);
        ::close(failure[0]);
        ::close(failure[1]);
        errno = error;
        return nullptr;
    }
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        if (slave > 2) ::close(slave);
        ::close(master);
        // The program starts with the signal state a shell expects.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        ::close(failure[0]);
        ::execvpe(argv[0], argv.data(), envp.data());
        int error = errno;
        (void)!::write(failure[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(slave);
    ::close(failure[1]);
    int error = 0;
    ssize_t n;
    do {
        n = ::read(failure[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(failure[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        ::close(master);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = error;
        return nullptr;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    auto process = std::unique_ptr<PtyProcess>(new PtyProcess(master, pid));
    // Our child, not yet waited for: the number cannot name another process.
    // Where the kernel has no such descriptors, -1: whoever asks then polls reap().
    // (The C library's own wrapper is not declared for C++ everywhere.)
    process->exitFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return process;
}

PtyProcess::~PtyProcess() {
    // Closing the master hangs the terminal up: the program gets SIGHUP.
    ::close(master_);
    if (exitFd_ >= 0) ::close(exitFd_);
    if (!ended_) {
        ::kill(pid_, SIGHUP);
        for (int i = 0; i < 50 && !reap(); ++i) ::usleep(10'000);
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }
}

void PtyProcess::resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

bool PtyProcess::reap() {
    if (ended_) return true;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        ended_ = true;
        status_ = status;
    }
    return ended_;
}

}  // namespace pc
