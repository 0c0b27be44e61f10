/*
 * Adapts the FileSystem interface to POSIX calls and holds no state: the caller owns the
 * descriptor that open returns and passes it back until close. Results below zero are negated
 * errno values.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/file_system.h"

namespace pc {

// The real thing: POSIX calls on the host.
class PosixFileSystem : public FileSystem {
  public:
    int open(const std::string& path, HostOpenFlags flags) override;
    // May return fewer bytes than asked for; 0 with a non-empty buffer means end of file.
    int64_t read(int fd, std::span<uint8_t> buffer) override;
    int64_t write(int fd, std::span<const uint8_t> buffer) override;
    int64_t seek(int fd, int64_t offset, int whence) override;
    int truncate(int fd, uint64_t length) override;
    int close(int fd) override;
    int fsync(int fd) override;
    int lockRange(int fd, uint64_t offset, uint64_t length, bool lock) override;
    int stat(const std::string& path, HostFileStatus& status) override;
    int list(const std::string& path, std::vector<std::string>& names) override;
    // Refuses an existing target with -EEXIST, where renameOver replaces it.
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int setWritable(const std::string& path, bool writable) override;
    int canonical(const std::string& path, std::string& resolved) override;
    int linkTarget(const std::string& path, std::string& target) override;
    int renameOver(const std::string& from, const std::string& to) override;
    int copyOwnership(int fd, const HostFileStatus& like) override;
    int syncDirectory(const std::string& path) override;
};

}  // namespace pc
