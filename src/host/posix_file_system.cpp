/*
 * Turns each file operation into POSIX calls and reports failure as a negative errno value, so
 * callers never read errno themselves. Descriptor methods work on what open returned, which is a
 * regular file in blocking mode; path methods stand alone and keep nothing between calls. stat and
 * copyOwnership pair up: the status filled by the first can be handed to the second to give
 * another file the same group and mode, and the owner where allowed. renameOver followed by
 * syncDirectory replaces a file and then makes the new directory entry durable.
 */
#include "host/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace pc {

namespace {
// The system call is the argument, so errno is read straight after it, before another call can
// change it.
int64_t result(int64_t value) {
    return value < 0 ? -errno : value;
}

// The permission bits that apply to this user. The superuser may write
// anything, but a file nobody may write still counts as read-only for it.
bool hasWritePermission(const struct stat& st) {
    uid_t uid = ::geteuid();
    if (uid == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    // The first class that matches decides alone, as in the kernel: the owner of a file with mode
    // 0066 may not write it, although everybody else may.
    if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
    if (st.st_gid == ::getegid()) return (st.st_mode & S_IWGRP) != 0;
    gid_t groups[256];
    int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] == st.st_gid) return (st.st_mode & S_IWGRP) != 0;
    }
    return (st.st_mode & S_IWOTH) != 0;
}
}  // namespace

int PosixFileSystem::open(const std::string& path, HostOpenFlags flags) {
    int how = O_CLOEXEC;
    switch (flags.mode) {
        case HostOpenMode::Read:
            how |= O_RDONLY;
            break;
        case HostOpenMode::Write:
            how |= O_WRONLY;
            break;
        case HostOpenMode::ReadWrite:
            how |= O_RDWR;
            break;
    }
    if (flags.create) how |= O_CREAT;
    // O_EXCL has a defined meaning only together with O_CREAT, so exclusive without create is
    // ignored.
    if (flags.create && flags.exclusive) how |= O_EXCL;
    if (flags.append) how |= O_APPEND;
    // A FIFO would block the open until a writer comes; O_NONBLOCK lets it
    // return so that it can be refused below.
    mode_t permissions = flags.readOnly ? 0444 : 0666;
    int fd = ::open(path.c_str(), how | O_NONBLOCK, permissions);
    // Opening a FIFO for writing without blocking gives ENXIO when it has no reader. It is
    // reported like the other non-regular files refused below.
    if (fd < 0) return errno == ENXIO ? -EACCES : -errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so the cause is saved first.
        int error = errno;
        ::close(fd);
        return -error;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -EISDIR;
    }
    // A device or a FIFO is no file: /dev/zero never ends, a FIFO waits.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return -EACCES;
    }
    // Truncating here instead of with O_TRUNC means nothing is cut before the type checks have
    // passed. The descriptor must be open for writing, or ftruncate fails and so does the open.
    if (flags.truncate && ::ftruncate(fd, 0) != 0) {
        int error = errno;
        ::close(fd);
        return -error;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int64_t PosixFileSystem::read(int fd, std::span<uint8_t> buffer) {
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Bytes already read take precedence over the error: 60 bytes followed by EIO return 60,
        // and an error that persists shows up on the next call.
        if (n < 0) return done > 0 ? static_cast<int64_t>(done) : -errno;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t PosixFileSystem::write(int fd, std::span<const uint8_t> buffer) {
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? static_cast<int64_t>(done) : -errno;
        // A write that accepts nothing ends the loop, which would otherwise spin; the caller sees
        // the short count.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t PosixFileSystem::seek(int fd, int64_t offset, int whence) {
    return result(::lseek(fd, offset, whence));
}

int PosixFileSystem::truncate(int fd, uint64_t length) {
    return static_cast<int>(result(::ftruncate(fd, static_cast<off_t>(length))));
}

int PosixFileSystem::close(int fd) {
    return static_cast<int>(result(::close(fd)));
}

int PosixFileSystem::fsync(int fd) {
    return static_cast<int>(result(::fsync(fd)));
}

// Takes or drops a write lock without waiting: a range held by another process fails at once with
// EACCES or EAGAIN. A length of 0 reaches to the end of the file, however far it grows. These
// locks belong to the process, so closing any of its descriptors for the file drops them.
int PosixFileSystem::lockRange(int fd, uint64_t offset, uint64_t length, bool lock) {
    struct flock range {};
    range.l_type = lock ? F_WRLCK : F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    return static_cast<int>(result(::fcntl(fd, F_SETLK, &range)));
}

int PosixFileSystem::stat(const std::string& path, HostFileStatus& status) {
    struct stat st {};
    // Follows symbolic links, so the status is that of the target. On failure status is left
    // untouched.
    if (::stat(path.c_str(), &st) != 0) return -errno;
    status.isDirectory = S_ISDIR(st.st_mode);
    status.isRegular = S_ISREG(st.st_mode);
    status.writable = hasWritePermission(st);
    status.size = static_cast<uint64_t>(st.st_size);
    status.modifiedSeconds = st.st_mtim.tv_sec;
    status.links = st.st_nlink;
    status.permissions = st.st_mode & 07777;
    status.owner = st.st_uid;
    status.group = st.st_gid;
    return 0;
}

int PosixFileSystem::list(const std::string& path, std::vector<std::string>& names) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return -errno;
    // Cleared only once the directory is open, so a failed open leaves the caller's list as it
    // was. Names come in directory order, unsorted.
    names.clear();
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    return 0;
}

int PosixFileSystem::rename(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the check and the move one step.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two errors can mean that the file system or kernel lacks the flag; any other error is
    // final.
    if (errno != EINVAL && errno != ENOSYS) return -errno;
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link at the target also counts as
    // existing.
    if (::lstat(to.c_str(), &st) == 0) return -EEXIST;
    return static_cast<int>(result(::rename(from.c_str(), to.c_str())));
}

int PosixFileSystem::unlink(const std::string& path) {
    return static_cast<int>(result(::unlink(path.c_str())));
}

// Read-only clears all three write bits, but writable sets just the owner's, so a round trip can
// lose some: 0664 becomes 0444, then 0644.
int PosixFileSystem::setWritable(const std::string& path, bool writable) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -errno;
    mode_t mode = st.st_mode & 07777;
    if (writable) {
        mode |= S_IWUSR;
    } else {
        mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    }
    return static_cast<int>(result(::chmod(path.c_str(), mode)));
}

int PosixFileSystem::canonical(const std::string& path, std::string& resolved) {
    // Given a null buffer, realpath allocates the result, which must be freed here. Every
    // component of the path has to exist.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return -errno;
    resolved = real;
    std::free(real);
    return 0;
}

int PosixFileSystem::linkTarget(const std::string& path, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return -errno;
        // readlink cuts a long target without an error, so a full buffer may hold only part of it.
        // A target of exactly 256 bytes therefore takes a second round with 512.
        if (static_cast<size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<size_t>(n));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int PosixFileSystem::renameOver(const std::string& from, const std::string& to) {
    return static_cast<int>(result(::rename(from.c_str(), to.c_str())));
}

int PosixFileSystem::copyOwnership(int fd, const HostFileStatus& like) {
    // Another user's file keeps its owner only for the superuser; the group
    // may still be kept when this user belongs to it.
    if (::fchown(fd, like.owner, like.group) != 0) ::fchown(fd, static_cast<uid_t>(-1), like.group);
    // The mode is set last because changing the owner or group can clear the set-user-ID and
    // set-group-ID bits. Only this step decides the return value.
    return static_cast<int>(result(::fchmod(fd, static_cast<mode_t>(like.permissions))));
}

int PosixFileSystem::syncDirectory(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    // errno is taken before close can change it.
    int done = ::fsync(fd) == 0 ? 0 : -errno;
    ::close(fd);
    // Some file systems cannot sync a directory; the rename stands anyway.
    return done == -EINVAL ? 0 : done;
}

}  // namespace pc
