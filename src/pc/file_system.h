#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// What DOS needs to know about a host file or directory.
struct HostFileStatus {
    bool isDirectory = false;
    bool isRegular = true;  // false for FIFOs, devices and sockets (and directories)
    bool writable = true;   // this user may write it
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;  // seconds since 1970 (UTC)
    uint64_t links = 1;           // hard links to it
    uint32_t permissions = 0644;  // the mode's permission bits
    uint32_t owner = 0;
    uint32_t group = 0;
};

// How a host file is opened.
enum class HostOpenMode { Read, Write, ReadWrite };

struct HostOpenFlags {
    HostOpenMode mode = HostOpenMode::Read;
    bool create = false;     // create it when missing
    bool truncate = false;   // cut an existing file to length 0
    bool readOnly = false;   // a created file gets no write permission
    bool exclusive = false;  // with create: fail with -EEXIST when it exists
    bool append = false;     // every write goes to the end of the file, in one step
};

// The host file access DOS is built on, on host paths. Every call returns a
// negative errno on failure, so a test can put a faulty disk in its place.
class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // Returns a file descriptor (>= 0). Only regular files and directories
    // open (a FIFO or a device gives -EACCES), and opening never blocks.
    virtual int open(const std::string& path, HostOpenFlags flags) = 0;
    // Returns the number of bytes moved.
    virtual int64_t read(int fd, std::span<uint8_t> buffer) = 0;
    virtual int64_t write(int fd, std::span<const uint8_t> buffer) = 0;
    // whence as for lseek; returns the new position.
    virtual int64_t seek(int fd, int64_t offset, int whence) = 0;
    // Cuts or extends an open file to the given length.
    virtual int truncate(int fd, uint64_t length) = 0;
    virtual int close(int fd) = 0;
    virtual int fsync(int fd) = 0;
    // Locks (or unlocks) a byte range against other processes without
    // waiting: -EAGAIN or -EACCES when another process holds it.
    virtual int lockRange(int fd, uint64_t offset, uint64_t length, bool lock) = 0;
    virtual int stat(const std::string& path, HostFileStatus& status) = 0;
    // The names in a directory, without "." and "..".
    virtual int list(const std::string& path, std::vector<std::string>& names) = 0;
    // Fails with -EEXIST when `to` exists: DOS never replaces a file on rename.
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int unlink(const std::string& path) = 0;
    // Gives or takes this user's write permission.
    virtual int setWritable(const std::string& path, bool writable) = 0;
    // The path with every symbolic link, "." and ".." resolved (realpath).
    virtual int canonical(const std::string& path, std::string& resolved) = 0;

    // What a symbolic link points to; -EINVAL when the path is no link.
    virtual int linkTarget(const std::string& path, std::string& target) = 0;
    // Renames `from` to `to`, replacing `to` in one step when it exists.
    virtual int renameOver(const std::string& from, const std::string& to) = 0;
    // Gives an open file the permission bits and, where this user may, the
    // owner and group of `like`.
    virtual int copyOwnership(int fd, const HostFileStatus& like) = 0;
    // Makes the directory's entries (a rename into it) durable.
    virtual int syncDirectory(const std::string& path) = 0;
};

}  // namespace pc
