#include "directory/directory_file.h"

#include <algorithm>
#include <array>
#include <climits>
#include <span>
#include <string_view>

#include "console/text.h"
#include "entries/directory_lines.h"

namespace nuv {
namespace {

constexpr std::size_t kBlockSize = 4096;

// Hands out a file's bytes one at a time, reading 4096-byte blocks.
class BlockReader {
  public:
    BlockReader(DosServices& dos, int handle) : dos_(dos), handle_(handle) {}

    // The next byte, or -1 at the end of the file or on a read error.
    int peek() {
        if (pos_ == length_ && !refill()) return -1;
        return block_[pos_];
    }
    int next() {
        int c = peek();
        if (c >= 0) ++pos_;
        return c;
    }
    // Whether a read failed (rather than the data ending).
    bool failed() const { return failed_; }

  private:
  private:
    bool refill() {
        if (ended_) return false;
        int got = dos_.read(handle_, block_);
        if (got <= 0) {
            ended_ = true;
            failed_ = got < 0;
            return false;
        }
        pos_ = 0;
        length_ = static_cast<std::size_t>(got);
        return true;
    }

    DosServices& dos_;
    int handle_;
    std::array<uint8_t, kBlockSize> block_{};
    std::size_t pos_ = 0;
    std::size_t length_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// Collects output in one block and writes it out when full.
class BlockWriter {
  public:
    BlockWriter(DosServices& dos, int handle) : dos_(dos), handle_(handle) {}

    void put(std::string_view bytes) {
        while (!bytes.empty() && ok_) {
            std::size_t room = block_.size() - length_;
            std::size_t n = std::min(room, bytes.size());
            std::copy_n(bytes.begin(), n, block_.begin() + length_);
            length_ += n;
            bytes.remove_prefix(n);
            if (length_ == block_.size()) flush();
        }
    }
    // Returns whether every byte reached the file.
    bool flush() {
        if (ok_ && length_ > 0) {
            auto data = std::span<const uint8_t>(block_.data(), length_);
            ok_ = dos_.write(handle_, data) == static_cast<int>(length_);
            length_ = 0;
        }
        return ok_;
    }

  private:
    DosServices& dos_;
    int handle_;
    std::array<uint8_t, kBlockSize> block_{};
    std::size_t length_ = 0;
    bool ok_ = true;
};

// The names a save uses beside the directory file: the same base name in
// the same directory, with an extension the file itself does not have.
// `temporary` is written first and may be incomplete; once it is complete
// on the disk it is renamed to `complete`, which replaces the file.
// `oldBackup` is where an earlier save put the old file while it renamed.
struct SaveNames {
    std::string temporary;
    std::string complete;
    std::string oldBackup;
};

SaveNames SaveNamesFor(const std::string& path) {
    std::size_t nameStart = path.find_last_of("\\:");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    std::string folder = path.substr(0, nameStart);
    std::string name = path.substr(nameStart);
    std::string base = name.substr(0, name.find('.'));
    std::string extension =
        name.find('.') == std::string::npos ? "" : UpperCopy(name.substr(name.find('.') + 1));
    if (extension == "$$$" || extension == "$$N" || extension == "$$B")
        return {folder + base + ".$$1", folder + base + ".$$2", folder + base + ".$$3"};
    return {folder + base + ".$$$", folder + base + ".$$N", folder + base + ".$$B"};
}

// Whether the rest of the file holds an entry that is not blank.
bool MoreEntriesFollow(BlockReader& bytes) {
    DirectoryLineReader<BlockReader> reader(bytes);
    while (!reader.ended()) {
        if (!IsBlank(reader.nextLine())) return true;
    }
    return false;
}

bool FindFile(DosServices& dos, const std::string& path, FindResult& found) {
    return dos.findFirst(path, attr::kAnyFile, found) && (found.attributes & attr::kDirectory) == 0;
}

// Writes the table's non-blank entries to a new file at `path`, flushed to
// the disk. Returns whether all of it was written.
bool WriteEntries(DosServices& dos, const DirectoryTable& table, const std::string& path) {
    int handle = dos.create(path, attr::kArchive);
    if (handle < 0) return false;
    BlockWriter out(dos, handle);
    ForEachDirectoryLine(table, [&](std::string_view bytes) { out.put(bytes); });
    bool written = out.flush() && dos.commit(handle);
    bool closed = dos.close(handle);
    return written && closed;
}

}  // namespace

const char kBuiltInEntry[kEntryWidth + 1] =
    "ES    Example Software Co.       Tech Support               1-800-555-0142";

int16_t FileExists(DosServices& dos, const std::string& path) {
    DosServices::CriticalErrorsAnswered answered(dos);
    FindResult found;
    return FindFile(dos, path, found) ? -1 : 0;
}

int CountFileLines(DosServices& dos, const std::string& path, int enough) {
    DosServices::CriticalErrorsAnswered answered(dos);
    int handle = dos.open(path, open_mode::kRead);
    if (handle < 0) return -1;
    BlockReader bytes(dos, handle);
    int64_t lines = CountDirectoryLines(bytes, enough);
    dos.close(handle);
    if (bytes.failed()) return -1;
    return static_cast<int>(std::min<int64_t>(lines, INT_MAX));
}

void LoadDirectory(DosServices& dos, DirectoryTable& table) {
    DosServices::CriticalErrorsAnswered answered(dos);
    // One line more than the table holds tells whether the file goes on.
    int lines = CountFileLines(dos, table.DirPath, table.capacity() + 1);
    table.LastSlot = 6;
    table.LoadFailed = lines < 0;
    if (lines <= 0) return;
    int handle = dos.open(table.DirPath, open_mode::kRead);
    if (handle < 0) {
        table.LoadFailed = true;
        return;
    }
    BlockReader bytes(dos, handle);
    ReadDirectoryEntries(table, lines, bytes);
    // Entries past the table's last slot are not shown; a save would drop them.
    if (lines > table.capacity() && MoreEntriesFollow(bytes)) table.LoadFailed = true;
    dos.close(handle);
    if (bytes.failed()) {
        // What was read is shown, but the file is not the table: a save
        // would lose the rest of it.
        table.LoadFailed = true;
    }
}

void RecoverInterruptedSave(DosServices& dos, const std::string& path) {
    DosServices::CriticalErrorsAnswered answered(dos);
    SaveNames names = SaveNamesFor(path);
    FindResult found;
    // Complete on the disk: the save got as far as putting it in place.
    if (FindFile(dos, names.complete, found)) dos.replace(names.complete, path);
    // Possibly cut short, and the file it was to replace is still whole.
    if (FindFile(dos, names.temporary, found)) dos.remove(names.temporary);
    // An earlier save renamed the old file aside before putting the new
    // one in its place; killed in between, the old file is all there is.
    if (!FindFile(dos, path, found) && FindFile(dos, names.oldBackup, found))
        dos.rename(names.oldBackup, path);
}

bool SaveDirectory(DosServices& dos, DirectoryTable& table) {
    // The file on the disk holds what this table never saw.
    if (table.LoadFailed) return false;
    DosServices::CriticalErrorsAnswered answered(dos);
    const std::string& path = table.DirPath;
    SaveNames names = SaveNamesFor(path);

    FindResult found;
    if (FindFile(dos, path, found) && (found.attributes & attr::kReadOnly) != 0) return false;
    if (!WriteEntries(dos, table, names.temporary)) {
        dos.remove(names.temporary);
        return false;
    }
    if (FindFile(dos, names.complete, found)) dos.remove(names.complete);
    if (!dos.rename(names.temporary, names.complete)) {
        dos.remove(names.temporary);
        return false;
    }
    // A failure here may have left the file half rewritten (one with
    // several links is written in place): the complete copy stays for the
    // next load to put in place.
    if (!dos.replace(names.complete, path)) return false;
    table.DirectoryChanged = 0;
    return true;
}

void InstallBuiltInEntry(DirectoryTable& table) {
    table.setSlot(kFirstEntrySlot, kBuiltInEntry);
    table.LastSlot = 7;
    table.LoadFailed = false;
}

}  // namespace nuv
