#pragma once

#include <sys/types.h>

#include <string>

namespace pc {

// Why a host device cannot serve as a serial port.
struct SerialProblem {
    enum class Kind {
        None,
        NoDevice,     // the port's variable is set empty
        Missing,      // no such file
        NoHardware,   // a serial port device with no UART behind it
        NoAccess,     // not readable and writable by this user
        NotTerminal,  // a file, a directory, /dev/null...
        OwnTerminal,  // the terminal this program runs in
        Locked,       // a UUCP lock file of a live process
        Busy,         // another program has it open exclusively or flocked
        OpenFailed,   // any other error of open(2) or of setting it up
        Lost,         // went away while in use (unplugged, a pty's far end closed)
    };
    Kind kind = Kind::None;
    int error = 0;         // errno for OpenFailed and Lost (0: Lost at end of file)
    pid_t holder = 0;      // the lock's process for Locked (-1: not known)
    std::string lockFile;  // for Locked
    explicit operator bool() const { return kind != Kind::None; }

    static SerialProblem of(Kind kind, int error = 0, pid_t holder = 0, std::string lockFile = {}) {
        SerialProblem problem;
        problem.kind = kind;
        problem.error = error;
        problem.holder = holder;
        problem.lockFile = std::move(lockFile);
        return problem;
    }
};

// Whether `path` can be a serial port, found without opening the device or
// changing anything about it: stat and access for existence and
// permission, the kernel's device class for "a terminal" where sysfs knows
// the device (a pty it does not: that is taken on trust until it is
// opened), the device number against this process's own terminal, the UUCP
// lock file and the flock table (/proc/locks) for another program's hold.
// What only opening can tell (TIOCEXCL held elsewhere, a driver that
// refuses) is told when the port is first used.
SerialProblem probeSerialDevice(const std::string& path, const std::string& lockDirectory);

// The device number is the process's own terminal: /dev/tty, its
// controlling terminal, or a terminal on standard input, output or error.
bool isOwnTerminal(dev_t device);

// "Permission denied (add yourself to the dialout group)": the reason and
// what to do about it, for the user's standard error. `variable` is the
// setting that names the device (NUV_COM1).
std::string describeSerialProblem(const SerialProblem& problem, const std::string& path,
                                  const std::string& variable);

}  // namespace pc
