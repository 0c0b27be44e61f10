#pragma once

#include <sys/types.h>
#include <termios.h>

#include <memory>
#include <string>
#include <vector>

namespace pc {

// A program running on a pseudo-terminal of ours, in a session of its own
// with the pty as its controlling terminal, as a terminal emulator runs a shell.
class PtyProcess {
  public:
    struct Options {
        std::vector<std::string> argv;  // argv[0] is the program run
        int rows = 25;
        int columns = 80;
        // The line settings the pty starts with (the user's own, usually).
        const termios* mode = nullptr;
        // Set in the program's environment, besides what it inherits.
        std::vector<std::pair<std::string, std::string>> environment;
    };

    // nullptr (with errno set) when the pty or the process cannot be made,
    // or the program cannot be run.
    static std::unique_ptr<PtyProcess> start(const Options& options);
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // The pty's master side, non-blocking.
    int fd() const { return master_; }
    pid_t pid() const { return pid_; }
    // Readable once the program has ended (it is then still to be reaped);
    // -1 where the system cannot tell so.
    int exitFd() const { return exitFd_; }
    void resize(int rows, int columns);
    // True once the program has ended (its status is then in exitStatus()).
    bool reap();
    int exitStatus() const { return status_; }

  private:
    PtyProcess(int master, pid_t pid) : master_(master), pid_(pid) {}

    int master_;
    pid_t pid_;
    int exitFd_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

}  // namespace pc
