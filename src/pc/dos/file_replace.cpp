#include "pc/dos/file_replace.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace pc {

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit
constexpr std::size_t kCopyBlock = 64 * 1024;

std::string folderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path finally names once every symbolic link is followed (the
// last one may point at nothing yet).
int followLinks(FileSystem& files, const std::string& path, std::string& out) {
    std::string at = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::string target;
        int e = files.linkTarget(at, target);
        if (e == -EINVAL || e == -ENOENT) {
            out = at;
            return 0;
        }
        if (e < 0) return e;
        if (target.empty()) return -ENOENT;
        at = target[0] == '/' ? target : folderOf(at) + "/" + target;
    }
    return -ELOOP;
}

// Copies all of `from` into the open file `fd` from its start and cuts it
// to that length.
int copyInto(FileSystem& files, const std::string& from, int fd) {
    int in = files.open(from, {HostOpenMode::Read});
    if (in < 0) return in;
    std::array<uint8_t, kCopyBlock> block{};
    uint64_t total = 0;
    int error = static_cast<int>(files.seek(fd, 0, SEEK_SET) < 0 ? -EIO : 0);
    while (error == 0) {
        int64_t got = files.read(in, block);
        if (got < 0) error = static_cast<int>(got);
        if (got <= 0) break;
        std::span<const uint8_t> data(block.data(), static_cast<std::size_t>(got));
        int64_t put = files.write(fd, data);
        if (put != got) error = put < 0 ? static_cast<int>(put) : -ENOSPC;
        total += static_cast<uint64_t>(got);
    }
    files.close(in);
    if (error == 0) error = files.truncate(fd, total);
    if (error == 0) error = files.fsync(fd);
    return error;
}

// The contents of `from` written over the old file itself.
int writeInPlace(FileSystem& files, const std::string& from, const std::string& target) {
    int fd = files.open(target, {HostOpenMode::Write});
    if (fd < 0) return fd;
    int error = copyInto(files, from, fd);
    int closed = files.close(fd);
    if (error == 0) error = closed;
    if (error == 0) files.unlink(from);
    return error;
}

int renameInto(FileSystem& files, const std::string& from, const std::string& target) {
    if (int e = files.renameOver(from, target)) return e;
    return files.syncDirectory(folderOf(target));
}

// `target` lies in another directory (behind a link): a copy is made
// beside it and renamed over it there.
int replaceElsewhere(FileSystem& files, const std::string& from, const std::string& target,
                     const HostFileStatus* old) {
    std::string beside = target + ".nuv-new";
    HostOpenFlags create{HostOpenMode::ReadWrite, true, true, false, true};
    int fd = files.open(beside, create);
    if (fd == -EEXIST && files.unlink(beside) == 0) fd = files.open(beside, create);
    if (fd < 0) {
        // No room for a second file beside it: write in place instead.
        return old ? writeInPlace(files, from, target) : fd;
    }
    int error = copyInto(files, from, fd);
    if (error == 0 && old) error = files.copyOwnership(fd, *old);
    int closed = files.close(fd);
    if (error == 0) error = closed;
    if (error == 0) error = renameInto(files, beside, target);
    if (error != 0) {
        files.unlink(beside);
        return error;
    }
    files.unlink(from);
    return 0;
}

}  // namespace

int ReplaceFile(FileSystem& files, const std::string& from, const std::string& to) {
    std::string target;
    if (int e = followLinks(files, to, target)) return e;
    HostFileStatus old;
    int e = files.stat(target, old);
    if (e == -ENOENT) {
        if (folderOf(from) == folderOf(target)) return renameInto(files, from, target);
        return replaceElsewhere(files, from, target, nullptr);
    }
    if (e < 0) return e;
    if (!old.isRegular) return -EACCES;
    if (old.links > 1) return writeInPlace(files, from, target);
    if (folderOf(from) != folderOf(target)) return replaceElsewhere(files, from, target, &old);
    int fd = files.open(from, {HostOpenMode::ReadWrite});
    if (fd < 0) return fd;
    int error = files.copyOwnership(fd, old);
    int closed = files.close(fd);
    if (error == 0) error = closed;
    if (error != 0) return error;
    return renameInto(files, from, target);
}

}  // namespace pc
