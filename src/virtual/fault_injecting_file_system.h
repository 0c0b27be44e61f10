#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/file_system.h"

namespace pc {

// Passes everything to another file system, except the faults it is told to
// make: a disk that fills up, writes or reads that fail with an errno, a
// write-protected (read-only) medium.
class FaultInjectingFileSystem : public FileSystem {
  public:
    explicit FaultInjectingFileSystem(FileSystem& inner) : inner_(inner) {}

    // Writes succeed for `bytes` more bytes, then the disk is full (ENOSPC).
    void diskFullAfter(uint64_t bytes) { spaceLeft_ = static_cast<int64_t>(bytes); }
    // Every write fails with this errno (0: writes work again).
    void failWrites(int error) { writeError_ = error; }
    void failReads(int error) { readError_ = error; }
    // Opening for writing, creating, renaming and deleting fail with EROFS.
    void writeProtect(bool on) { writeProtected_ = on; }
    // Called before every call that changes the disk, with the call's name
    // ("open", "write", "fsync", "truncate", "rename", "renameOver",
    // "unlink", "syncDirectory", ...) and its path or descriptor; a test
    // kills the program there by throwing.
    void beforeChange(std::function<void(std::string_view call, const std::string& what)> hook) {
        beforeChange_ = std::move(hook);
    }
    void clearFaults() {
        spaceLeft_ = -1;
        writeError_ = readError_ = 0;
        writeProtected_ = false;
        beforeChange_ = nullptr;
    }

    int open(const std::string& path, HostOpenFlags flags) override;
    int64_t read(int fd, std::span<uint8_t> buffer) override;
    int64_t write(int fd, std::span<const uint8_t> buffer) override;
    int64_t seek(int fd, int64_t offset, int whence) override {
        return inner_.seek(fd, offset, whence);
    }
    int truncate(int fd, uint64_t length) override;
    int close(int fd) override;
    int fsync(int fd) override;
    int lockRange(int fd, uint64_t offset, uint64_t length, bool lock) override;
    int stat(const std::string& path, HostFileStatus& status) override;
    int list(const std::string& path, std::vector<std::string>& names) override {
        return inner_.list(path, names);
    }
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int setWritable(const std::string& path, bool writable) override;
    int canonical(const std::string& path, std::string& resolved) override {
        return inner_.canonical(path, resolved);
    }
    int linkTarget(const std::string& path, std::string& target) override {
        return inner_.linkTarget(path, target);
    }
    int renameOver(const std::string& from, const std::string& to) override;
    int copyOwnership(int fd, const HostFileStatus& like) override;
    int syncDirectory(const std::string& path) override;

  private:
    std::string pathOf(int fd) const;
    void changing(std::string_view call, const std::string& what) {
        if (beforeChange_) beforeChange_(call, what);
    }

    FileSystem& inner_;
    std::function<void(std::string_view, const std::string&)> beforeChange_;
    std::map<int, std::string> openPaths_;
    int64_t spaceLeft_ = -1;  // -1: unlimited
    int writeError_ = 0;
    int readError_ = 0;
    bool writeProtected_ = false;
};

}  // namespace pc
