#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pc/file_system.h"

namespace pc {

// Drive C: as a host directory. DOS names resolve component by component,
// case-insensitively, against what the host directories hold; relative
// names start from the current directory. Nothing resolves outside the root.
class DosPaths {
  public:
    DosPaths(FileSystem& files, std::string hostRoot);

    // Another drive (D: to Z:) whose root is a host directory. Its names
    // start from that root; the current drive stays C:.
    void addDrive(char letter, std::string hostRoot);
    // Whether the host directory is the root of a drive (where DOS shows
    // no "." and "..").
    bool isDriveRoot(const std::string& hostDirectory) const;

    struct Resolved {
        std::string hostPath;       // the host path of the whole name
        std::string hostParent;     // the host directory that holds the last component
        std::string lastComponent;  // the last component as given (may be a pattern)
        bool exists = false;        // the last component names an existing entry
        std::string dosPath;        // the full DOS form, "C:\DIR\NAME.EXT"
    };
    // Returns 0, or the DOS error: 2 file not found / 3 path not found (also
    // for a name that would leave the root), 0Fh another drive.
    uint16_t resolve(std::string_view dosName, Resolved& out, bool allowWildcards = false) const;

    // Current directory: DOS form without the drive ("\" or "\WORK\DATA").
    std::string currentDirectory() const;
    uint16_t changeDirectory(std::string_view dosName);
    // The DOS form ("C:\...") of a host path under the root; "" when outside it.
    std::string dosPathOf(const std::string& hostPath) const;
    const std::string& hostRoot() const { return root_; }

    // The host entry of `directory` whose name equals `name` ignoring case
    // (an exact match wins); "" when there is none.
    std::string findEntry(const std::string& directory, std::string_view name) const;
    // Takes the spelling of each directory of a host path on drive C: as
    // findEntry keeps what it finds, so that DOS names of them in any case
    // find them without reading the directories above entry by entry.
    void learnSpelling(const std::string& hostPath);

  private:
    struct Drive {
        std::string root;           // no trailing slash; "" for "/"
        std::string canonicalRoot;  // the root with its links resolved
    };
    Drive makeDrive(std::string hostRoot) const;
    static std::string hostPathOf(const Drive& drive, const std::vector<std::string>& components);
    // False when a symbolic link takes the path out from under the root.
    bool staysUnderRoot(const Drive& drive, const std::string& hostPath) const;

    FileSystem& files_;
    // What findEntry found under another spelling, by directory and upper-case name.
    mutable std::unordered_map<std::string, std::string> found_;
    std::string root_;  // drive C:, as its Drive holds it
    Drive c_;
    std::vector<std::string> current_;  // host names below C:'s root
    std::vector<std::pair<char, Drive>> others_;
};

}  // namespace pc
