#pragma once

#include <sys/types.h>

#include <string>

namespace pc {

// The UUCP lock file that Linux serial programs (minicom, picocom, cu,
// ModemManager's helpers) agree on: /run/lock/LCK..<name>, holding the
// owner's PID as ten ASCII characters and a newline. A lock whose process
// is gone is stale and removed. When the lock directory cannot be written
// the device is used without a lock file (the flock on the device still
// keeps out programs that use that).
class UucpLock {
  public:
    static constexpr const char* kDefaultDirectory = "/run/lock";

    // "LCK..ttyS0" for /dev/ttyS0, "LCK..pts_3" for /dev/pts/3: the device's
    // path below /dev, symbolic links resolved, with "/" turned into "_".
    static std::string fileName(const std::string& devicePath);

    // The PID of a live process other than this one holding the lock, or 0.
    // A stale lock is removed on the way.
    static pid_t holder(const std::string& devicePath,
                        const std::string& directory = kDefaultDirectory);

    enum class Result { Locked, NoLockFile, HeldByOther };
    // Takes the lock for this process. HeldByOther leaves heldBy() set.
    Result acquire(const std::string& devicePath, const std::string& directory = kDefaultDirectory);
    // Removes the lock file if it is still this process's.
    void release();
    ~UucpLock() { release(); }

    pid_t heldBy() const { return heldBy_; }
    const std::string& path() const { return path_; }

  private:
    bool createLock(const std::string& lock, const std::string& directory, int& error);

    std::string path_;  // the lock file this process made, "" when none
    pid_t heldBy_ = 0;
};

}  // namespace pc
