#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/file_system.h"

namespace pc {

// Drive C: as a host directory. DOS names resolve component by component,
// case-insensitively, against what the host directories hold; relative
// names start from the current directory. Nothing resolves outside the root.
class DosPaths {
  public:
    DosPaths(FileSystem& files, std::string hostRoot);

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

  private:
    std::string hostPathOf(const std::vector<std::string>& components) const;
    // False when a symbolic link takes the path out from under the root.
    bool staysUnderRoot(const std::string& hostPath) const;

    FileSystem& files_;
    std::string root_;                  // no trailing slash; "" for "/"
    std::string canonicalRoot_;         // the root with its links resolved
    std::vector<std::string> current_;  // host names below the root
};

}  // namespace pc
