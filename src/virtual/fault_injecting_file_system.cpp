/*
 * Stands in front of another file system and makes chosen calls fail with a negative errno. Write
 * protection and the error set by failWrites are tested before the hook runs, so a call they
 * refuse is not reported to it; the space left is tested after it. A hook that throws keeps the
 * call from reaching the inner file system. open and close keep a map from descriptors to paths,
 * which lets the hook be told a path for calls that have only a descriptor.
 */
#include "virtual/fault_injecting_file_system.h"

#include <cerrno>

namespace pc {

int FaultInjectingFileSystem::open(const std::string& path, HostOpenFlags flags) {
    // Creating or truncating counts as a change even when the mode is Read.
    bool changes = flags.mode != HostOpenMode::Read || flags.create || flags.truncate;
    if (writeProtected_ && changes) return -EROFS;
    if (changes) changing("open", path);
    int fd = inner_.open(path, flags);
    // A failed open returns a negative value and is not recorded.
    if (fd >= 0) openPaths_[fd] = path;
    return fd;
}

int FaultInjectingFileSystem::close(int fd) {
    // The path is forgotten even if the inner close fails.
    openPaths_.erase(fd);
    return inner_.close(fd);
}

std::string FaultInjectingFileSystem::pathOf(int fd) const {
    auto it = openPaths_.find(fd);
    // A descriptor not opened through this object gives an empty path.
    return it == openPaths_.end() ? std::string{} : it->second;
}

int64_t FaultInjectingFileSystem::read(int fd, std::span<uint8_t> buffer) {
    if (readError_ != 0) return -readError_;
    return inner_.read(fd, buffer);
}

int64_t FaultInjectingFileSystem::write(int fd, std::span<const uint8_t> buffer) {
    if (writeError_ != 0) return -writeError_;
    if (writeProtected_) return -EROFS;
    changing("write", pathOf(fd));
    // An empty write needs no space, so it passes even when the disk is full.
    if (buffer.empty()) return inner_.write(fd, buffer);
    if (spaceLeft_ == 0) return -ENOSPC;
    // With 10 bytes left, a write of 16 passes on the first 10 and returns 10, if the inner write
    // takes them all. The next write that is not empty gets ENOSPC.
    if (spaceLeft_ > 0 && static_cast<int64_t>(buffer.size()) > spaceLeft_) {
        buffer = buffer.first(static_cast<size_t>(spaceLeft_));
    }
    int64_t n = inner_.write(fd, buffer);
    // Only bytes really written are counted, and the -1 for unlimited space is left alone.
    if (n > 0 && spaceLeft_ > 0) spaceLeft_ -= n;
    return n;
}

int FaultInjectingFileSystem::truncate(int fd, uint64_t length) {
    if (writeProtected_) return -EROFS;
    // With both faults set, EROFS wins here, while write returns the failWrites error.
    if (writeError_ != 0) return -writeError_;
    changing("truncate", pathOf(fd));
    return inner_.truncate(fd, length);
}

int FaultInjectingFileSystem::fsync(int fd) {
    // failWrites makes this fail as well; write protection does not.
    if (writeError_ != 0) return -writeError_;
    changing("fsync", pathOf(fd));
    return inner_.fsync(fd);
}

int FaultInjectingFileSystem::lockRange(int fd, uint64_t offset, uint64_t length, bool lock) {
    return inner_.lockRange(fd, offset, length, lock);
}

int FaultInjectingFileSystem::stat(const std::string& path, HostFileStatus& status) {
    return inner_.stat(path, status);
}

int FaultInjectingFileSystem::rename(const std::string& from, const std::string& to) {
    if (writeProtected_) return -EROFS;
    // The hook is given the old name only.
    changing("rename", from);
    return inner_.rename(from, to);
}

int FaultInjectingFileSystem::renameOver(const std::string& from, const std::string& to) {
    if (writeProtected_) return -EROFS;
    changing("renameOver", from);
    return inner_.renameOver(from, to);
}

int FaultInjectingFileSystem::copyOwnership(int fd, const HostFileStatus& like) {
    if (writeProtected_) return -EROFS;
    changing("copyOwnership", pathOf(fd));
    return inner_.copyOwnership(fd, like);
}

int FaultInjectingFileSystem::syncDirectory(const std::string& path) {
    // None of the set faults applies here, but the hook can still throw.
    changing("syncDirectory", path);
    return inner_.syncDirectory(path);
}

int FaultInjectingFileSystem::unlink(const std::string& path) {
    if (writeProtected_) return -EROFS;
    changing("unlink", path);
    return inner_.unlink(path);
}

int FaultInjectingFileSystem::setWritable(const std::string& path, bool writable) {
    if (writeProtected_) return -EROFS;
    return inner_.setWritable(path, writable);
}

}  // namespace pc
