#include "host/serial_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace pc {

namespace {

// A lock file that names no PID may be one another program is writing
// (created first, PID written next); one this old is left over.
constexpr time_t kUnreadableLockGraceSeconds = 10;

std::string lockPath(const std::string& devicePath, const std::string& directory) {
    return directory + "/" + UucpLock::fileName(devicePath);
}

// The PID in a lock file: ten ASCII digits (blank-padded) and a newline, or
// four binary bytes from old Kermit and UUCP versions; 0 when none reads.
pid_t readPid(int fd) {
    char buffer[32];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    if (n == 4) {
        int32_t binary;
        std::memcpy(&binary, buffer, sizeof binary);
        if (binary > 0) return binary;
    }
    if (n <= 0) return 0;
    buffer[n] = '\0';
    char* end = nullptr;
    long pid = std::strtol(buffer, &end, 10);
    if (end == buffer || pid <= 0 || pid > 0x3FFFFFFF) return 0;
    return static_cast<pid_t>(pid);
}

bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::string UucpLock::fileName(const std::string& devicePath) {
    char* real = ::realpath(devicePath.c_str(), nullptr);
    std::string path = real ? real : devicePath;
    std::free(real);
    const std::string dev = "/dev/";
    if (path.compare(0, dev.size(), dev) == 0) {
        path.erase(0, dev.size());
    } else {
        while (!path.empty() && path.front() == '/') path.erase(0, 1);
    }
    for (char& c : path) {
        if (c == '/') c = '_';
    }
    return "LCK.." + path;
}

pid_t UucpLock::holder(const std::string& devicePath, const std::string& directory) {
    std::string path = lockPath(devicePath, directory);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    struct stat st {};
    ::fstat(fd, &st);
    pid_t pid = readPid(fd);
    ::close(fd);
    if (pid == getpid()) return 0;
    if (pid > 0 && alive(pid)) return pid;
    if (pid == 0 && std::time(nullptr) - st.st_mtime < kUnreadableLockGraceSeconds) return -1;
    // Stale: its process is gone. Removing it may fail (a lock directory
    // we may not write); then the device is used without a lock file.
    ::unlink(path.c_str());
    return 0;
}

UucpLock::Result UucpLock::acquire(const std::string& devicePath, const std::string& directory) {
    release();
    // Twice at most: a second look after losing a race for the name.
    for (int attempt = 0; attempt < 2; ++attempt) {
        heldBy_ = holder(devicePath, directory);
        if (heldBy_ != 0) return Result::HeldByOther;
        int error = 0;
        if (createLock(lockPath(devicePath, directory), directory, error)) return Result::Locked;
        if (error != EEXIST) return Result::NoLockFile;
    }
    // Still there and ours (the same device behind both ports).
    return Result::NoLockFile;
}

bool UucpLock::createLock(const std::string& lock, const std::string& directory, int& error) {
    // Written in full under a name of our own and then linked into place,
    // so that no other program ever reads a half-written lock.
    std::string temporary = directory + "/LTMP." + std::to_string(getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = errno;
        return false;
    }
    char text[16];
    int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    bool written = ::write(fd, text, static_cast<size_t>(length)) == length;
    ::fchmod(fd, 0644);
    ::close(fd);
    int linked = written ? ::link(temporary.c_str(), lock.c_str()) : -1;
    error = written ? errno : EIO;
    ::unlink(temporary.c_str());
    if (linked != 0) return false;
    path_ = lock;
    return true;
}

void UucpLock::release() {
    heldBy_ = 0;
    if (path_.empty()) return;
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        pid_t pid = readPid(fd);
        ::close(fd);
        if (pid == getpid()) ::unlink(path_.c_str());
    }
    path_.clear();
}

}  // namespace pc
