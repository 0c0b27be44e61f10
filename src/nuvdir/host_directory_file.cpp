/*
 * Reads a directory file from the host, turns its bytes into a table and back, and saves a table
 * by replacing the file in one step. Loading and LossOnLoad both count the lines first and then
 * read from a second source that starts at the first byte. SaveDirectoryFile settles the target
 * and its mode, writes a temporary file beside it, and renames that over the target only when each
 * step before has succeeded.
 */
#include "nuvdir/host_directory_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "entries/directory_lines.h"

namespace nuvdir {
namespace {

namespace fs = std::filesystem;

std::string systemError() {
    return std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // An interrupted write is repeated and a short one goes on with what is left; a result of
        // 0 counts as failure, so the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool writable(const struct stat& st, const std::string& path) {
    // access() lets root write whatever the mode says, so a file of mode 0444 has to be caught by
    // its bits.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

std::optional<std::string> ReadHostFile(const std::string& path, std::string& error) {
    std::error_code ec;
    // On Linux a directory can be opened for reading and fails only when read, so it is ruled out
    // beforehand.
    if (fs::is_directory(path, ec)) {
        error = "is a directory";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = systemError();
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        error = systemError();
        return std::nullopt;
    }
    return bytes.str();
}

std::string LossOnLoad(const std::string& bytes, int capacity) {
    // The length is given because the text holds a NUL, which would otherwise end it early. A
    // Ctrl-Z with nothing but these characters after it counts as no loss.
    constexpr std::string_view kNothingLost("\r\n \0\x1A", 5);
    nuv::MemoryBytes counted(bytes);
    int64_t lines = nuv::CountDirectoryLines(counted);
    nuv::MemoryBytes source(bytes);
    nuv::DirectoryLineReader<nuv::MemoryBytes> reader(source);
    for (int64_t line = 1; line <= lines && !reader.ended(); ++line) {
        std::string_view text = reader.nextLine();
        // Blank lines past the capacity do not count as a loss.
        if (line > capacity && !nuv::IsBlank(text)) {
            return "it holds more than the " + std::to_string(capacity) +
                   " entries the programs load (line " + std::to_string(line) + ")";
        }
        if (reader.length() > static_cast<std::size_t>(nuv::kEntryWidth))
            return "line " + std::to_string(line) + " is longer than 74 characters";
        if (reader.end() == nuv::LineEnd::kCtrlZ) {
            std::string_view rest = std::string_view(bytes).substr(source.position());
            if (rest.find_first_not_of(kNothingLost) != std::string_view::npos)
                return "a Ctrl-Z on line " + std::to_string(line) + " ends the data before its end";
        }
    }
    return {};
}

void LoadDirectoryBytes(const std::string& bytes, nuv::DirectoryTable& table) {
    table.clear();
    nuv::MemoryBytes counted(bytes);
    int64_t lines = nuv::CountDirectoryLines(counted);
    nuv::MemoryBytes source(bytes);
    nuv::ReadDirectoryEntries(table, lines, source);
}

std::string DirectoryBytes(const nuv::DirectoryTable& table) {
    std::string bytes;
    nuv::ForEachDirectoryLine(table, [&](std::string_view part) { bytes += part; });
    return bytes;
}

std::optional<std::string> SaveDirectoryFile(const std::string& path,
                                             const nuv::DirectoryTable& table) {
    std::error_code ec;
    fs::path target = path;
    mode_t mode = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
        if (!writable(st, path)) return std::string("the file is read-only");
        // stat() followed a symbolic link, and the rename has to as well: renaming over the link
        // itself would put a plain file in its place.
        target = fs::canonical(path, ec);
        if (ec) return ec.message();
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, hence the second call that puts it back. A mask
        // of 022 gives a new file the mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The temporary file shares the target's folder because rename() works only within one file
    // system.
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return "cannot write in " + folder.string() + ": " + systemError();
    std::string bytes = DirectoryBytes(table);
    // mkstemp() creates the file with mode 0600, so the wanted mode is set here. The fsync comes
    // before the rename, so that the name does not come to stand for data not yet on the disk.
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // Taken before close() and unlink() can change errno.
    std::string error = ok ? "" : systemError();
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = systemError();
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = systemError();
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Flushes the folder so that the rename lasts too. The file is already replaced by now, so a
    // failure here is not returned.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

}  // namespace nuvdir
