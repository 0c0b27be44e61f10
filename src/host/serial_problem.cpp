/*
 * Decides, before a host device is opened, whether it can serve as a serial port, and words the
 * reason when it cannot. probeSerialDevice runs a chain of checks and returns the first that fails
 * as a SerialProblem, which describeSerialProblem turns into text with a remedy. The checks read
 * kernel files under /proc and /sys, compare device numbers and consult the UUCP lock. A kernel
 * file that cannot be read comes back as empty text, which the checks take as no objection. The
 * functions share no state.
 */
#include "host/serial_problem.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/serial_lock.h"

namespace pc {

namespace {

constexpr unsigned kTtyMajor = 5;  // /dev/tty is 5:0

// A small file of the kernel's (under /proc or /sys), whole; "" when it
// cannot be read. Plain stdio: the programs link no stream library.
std::string smallFile(const char* path) {
    // Read until fread gives nothing, since files under /proc report a size of 0 and cannot be
    // sized first.
    std::string text;
    if (FILE* in = std::fopen(path, "re")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

// The controlling terminal's device number from /proc/self/stat (field 7),
// 0 when there is none.
dev_t controllingTerminal() {
    std::string text = smallFile("/proc/self/stat");
    // The command name in field 2 may hold blanks and parentheses.
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    long long ttyNr = 0;
    // Counting starts after field 2, so the four skipped words are fields 3 to 6 and the number
    // read is field 7.
    if (std::sscanf(text.c_str() + close + 1, "%*s %*s %*s %*s %lld", &ttyNr) != 1) return 0;
    // The minor number is split: bits 0 to 7 and bits 20 up, with the major in bits 8 to 19. For
    // example 34816 is 0x8800: major 0x88 = 136, minor 0, which is /dev/pts/0.
    unsigned major = static_cast<unsigned>((ttyNr >> 8) & 0xFFF);
    unsigned minor = static_cast<unsigned>((ttyNr & 0xFF) | ((ttyNr >> 12) & 0xFFF00));
    return ttyNr == 0 ? 0 : makedev(major, minor);
}

// "tty" for terminal devices; "" when sysfs does not list the device (ptys).
std::string deviceClass(dev_t device) {
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", major(device), minor(device));
    char target[512];
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return {};
    // readlink does not end the text with a zero; the buffer was offered one byte short to leave
    // room for it.
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

// A serial-core port whose UART type is "unknown" (0): no hardware there.
bool noUartBehind(dev_t device) {
    char path[64];
    std::snprintf(path, sizeof path, "/sys/dev/char/%u:%u/type", major(device), minor(device));
    // Stays -1 when there is no such file or no number in it, so devices without this attribute
    // are not reported as lacking hardware.
    int type = -1;
    return std::sscanf(smallFile(path).c_str(), "%d", &type) == 1 && type == 0;
}

// Another process's flock or record lock on the device node.
bool flockedElsewhere(const struct stat& node) {
    std::string locks = smallFile("/proc/locks");
    size_t at = 0;
    while (at < locks.size()) {
        size_t end = locks.find('\n', at);
        if (end == std::string::npos) end = locks.size();
        std::string line = locks.substr(at, end - at);
        at = end + 1;
        char number[32], type[32], mode[32], access[32], where[64];
        long pid = 0;
        int fields = std::sscanf(line.c_str(), "%31s %31s %31s %31s %ld %63s", number, type, mode,
                                 access, &pid, where);
        if (fields >= 2 && std::strcmp(type, "->") == 0) continue;  // a waiter, not a holder
        if (fields < 6) continue;
        // The last field read is "major:minor:inode", the first two in hexadecimal and the inode
        // in decimal.
        unsigned devMajor = 0, devMinor = 0;
        unsigned long inode = 0;
        if (std::sscanf(where, "%x:%x:%lu", &devMajor, &devMinor, &inode) != 3) continue;
        // The table names the locked file by its filesystem and inode, hence st_dev here and not
        // st_rdev. Locks of this process do not count.
        if (makedev(devMajor, devMinor) == node.st_dev && inode == node.st_ino && pid != getpid()) {
            return true;
        }
    }
    return false;
}

// Names the device's group only if joining it would help: the group has both read and write
// permission and is not group 0. A failed lookup, also one whose entry outgrows the buffer, falls
// through to the general advice.
std::string groupRemedy(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_gid != 0 && (st.st_mode & S_IRGRP) &&
        (st.st_mode & S_IWGRP)) {
        char buffer[1024];
        group entry{};
        group* found = nullptr;
        if (getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found) {
            return std::string("add yourself to the ") + found->gr_name +
                   " group: sudo usermod -aG " + found->gr_name + " $USER, then log in again";
        }
    }
    return "ask for read and write access to it (serial devices usually belong to the group "
           "dialout)";
}

}  // namespace

// Compares device numbers rather than paths, so a symbolic link to the terminal is recognised too.
// /dev/tty has its own number, different from that of the terminal it stands for, and is tested
// first.
bool isOwnTerminal(dev_t device) {
    if (device == makedev(kTtyMajor, 0)) return true;
    if (dev_t own = controllingTerminal(); own != 0 && own == device) return true;
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device && isatty(fd)) {
            return true;
        }
    }
    return false;
}

// The order matters: the device number is meaningful only once the node is known to be a character
// device, and the first failure hides later ones. Looking up the lock holder may delete a stale
// lock file.
SerialProblem probeSerialDevice(const std::string& path, const std::string& lockDirectory) {
    using Kind = SerialProblem::Kind;
    if (path.empty()) return SerialProblem::of(Kind::NoDevice);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return SerialProblem::of(Kind::Missing);
        if (errno == EACCES) return SerialProblem::of(Kind::NoAccess);
        return SerialProblem::of(Kind::OpenFailed, errno);
    }
    if (S_ISDIR(st.st_mode)) return SerialProblem::of(Kind::OpenFailed, EISDIR);
    if (!S_ISCHR(st.st_mode)) return SerialProblem::of(Kind::NotTerminal);
    if (isOwnTerminal(st.st_rdev)) return SerialProblem::of(Kind::OwnTerminal);
    // An empty class passes, since ptys have none in sysfs.
    if (std::string cls = deviceClass(st.st_rdev); !cls.empty() && cls != "tty") {
        return SerialProblem::of(Kind::NotTerminal);
    }
    if (noUartBehind(st.st_rdev)) return SerialProblem::of(Kind::NoHardware);
    // AT_EACCESS tests the effective user and group, the ones open(2) goes by.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
        return SerialProblem::of(Kind::NoAccess);
    }
    // Also taken for -1, a fresh lock file that names no process yet.
    if (pid_t holder = UucpLock::holder(path, lockDirectory); holder != 0) {
        return SerialProblem::of(Kind::Locked, 0, holder,
                                 lockDirectory + "/" + UucpLock::fileName(path));
    }
    if (flockedElsewhere(st)) return SerialProblem::of(Kind::Busy);
    return {};
}

std::string describeSerialProblem(const SerialProblem& problem, const std::string& path,
                                  const std::string& variable) {
    using Kind = SerialProblem::Kind;
    const std::string pick = "set " + variable + " to your modem's device, such as /dev/ttyACM0";
    switch (problem.kind) {
        case Kind::None:
            return {};
        case Kind::NoDevice:
            return variable + " is set empty (" + pick + ")";
        case Kind::Missing:
            return std::string(std::strerror(ENOENT)) + " (plug the modem in, or " + pick + ")";
        case Kind::NoAccess:
            return std::string(std::strerror(EACCES)) + " (" + groupRemedy(path) + ")";
        case Kind::NoHardware:
            return "no serial port hardware behind it (" + pick + ")";
        case Kind::NotTerminal:
            return "not a serial device (" + pick + ")";
        case Kind::OwnTerminal:
            return "this is the terminal the program runs in, not a modem (" + pick + ")";
        case Kind::Locked: {
            std::string who = problem.holder > 0 ? "process " + std::to_string(problem.holder)
                                                 : std::string("another program");
            return "locked by " + who + " (" + problem.lockFile +
                   "; end that program, or remove the lock file if it is not running)";
        }
        case Kind::Busy:
            return std::string(std::strerror(EBUSY)) +
                   " (another program is using it; end that program, for example "
                   "ModemManager: sudo systemctl stop ModemManager)";
        case Kind::OpenFailed:
            return std::string(std::strerror(problem.error)) + " (" + pick + ")";
        case Kind::Lost:
            return "went away while in use (" +
                   (problem.error ? std::string(std::strerror(problem.error)) : "hung up") + ")";
    }
    return {};
}

}  // namespace pc
