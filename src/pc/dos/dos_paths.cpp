/*
 * Translates between DOS paths and host paths for C: and further drives, each tied to a host
 * directory. resolve walks a path one component at a time, lets findEntry find the host's spelling
 * without regard to case, and finally checks that links have not led outside the drive's root.
 * Spellings found are remembered in found_, which learnSpelling can fill in advance. current_
 * holds C:'s current directory as host-spelt components, the starting point for relative paths.
 */
#include "pc/dos/dos_paths.h"

#include "pc/dos/dos_names.h"

#include <algorithm>

namespace pc {

namespace {
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kInvalidDrive = 0x0F;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && dos_names::upper(a) == dos_names::upper(b);
}

// Characters that never appear in a DOS path component.
bool validComponent(std::string_view part, bool allowWildcards) {
    if (part.empty()) return false;
    // Looser than the check in dos_names: length does not matter and bytes from 80h up pass, so
    // longer host names can be reached too.
    for (unsigned char c : part) {
        if (c < 0x20 || c == 0x7F) return false;
        if (std::string_view("\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
        if (!allowWildcards && (c == '*' || c == '?')) return false;
    }
    return true;
}

// Accepts both slashes and drops empty parts, so "\A\\B\" gives A and B. The parts are views into
// path, which must outlive them.
std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}
}  // namespace

DosPaths::DosPaths(FileSystem& files, std::string hostRoot) : files_(files) {
    c_ = makeDrive(std::move(hostRoot));
    root_ = c_.root;
}

// Trailing slashes go, so the host root "/" becomes an empty string and joining "/" plus a name
// gives no double slash. If the canonical form cannot be found, the given root stands in for it.
DosPaths::Drive DosPaths::makeDrive(std::string hostRoot) const {
    Drive drive;
    drive.root = std::move(hostRoot);
    while (!drive.root.empty() && drive.root.back() == '/') drive.root.pop_back();
    if (files_.canonical(drive.root.empty() ? "/" : drive.root, drive.canonicalRoot) != 0)
        drive.canonicalRoot = drive.root;
    while (!drive.canonicalRoot.empty() && drive.canonicalRoot.back() == '/')
        drive.canonicalRoot.pop_back();
    return drive;
}

void DosPaths::addDrive(char letter, std::string hostRoot) {
    // Clearing bit 20h turns a small letter into a capital, as resolve does. Adding a letter again
    // replaces its earlier drive.
    letter = static_cast<char>(letter & ~0x20);
    std::erase_if(others_, [letter](const auto& d) { return d.first == letter; });
    others_.emplace_back(letter, makeDrive(std::move(hostRoot)));
}

bool DosPaths::isDriveRoot(const std::string& hostDirectory) const {
    auto isRoot = [&](const Drive& d) {
        // An empty root stands for the host's "/", which is how hostPathOf spells it.
        return hostDirectory == d.root || (d.root.empty() && hostDirectory == "/");
    };
    if (isRoot(c_)) return true;
    return std::any_of(others_.begin(), others_.end(),
                       [&](const auto& d) { return isRoot(d.second); });
}

bool DosPaths::staysUnderRoot(const Drive& drive, const std::string& hostPath) const {
    // An empty canonical root is the host's whole tree, and no path can leave that.
    if (drive.canonicalRoot.empty()) return true;
    std::string real;
    if (files_.canonical(hostPath, real) != 0) return true;  // nothing there to follow
    // The added slash matters: with root /srv/dos, the path /srv/dos2/x must not count as being
    // inside.
    return real == drive.canonicalRoot ||
           real.compare(0, drive.canonicalRoot.size() + 1, drive.canonicalRoot + "/") == 0;
}

// Root "/srv/dos" with GAMES and X gives "/srv/dos/GAMES/X". The components must already be in
// host spelling.
std::string DosPaths::hostPathOf(const Drive& drive, const std::vector<std::string>& components) {
    std::string path = drive.root;
    for (const std::string& c : components) path += "/" + c;
    return path.empty() ? "/" : path;
}

std::string DosPaths::findEntry(const std::string& directory, std::string_view name) const {
    // Reading a large directory (/tmp, a home) entry by entry takes a while,
    // and a program's directory is looked up at every file it opens. An
    // entry spelt exactly so wins, so it is asked for by name first; the
    // entry another spelling found is kept for as long as it is there.
    // A link that leads nowhere does not stat: the listing still finds it.
    bool plain =
        !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
    auto inDirectory = [&directory](std::string_view entry) {
        std::string path = directory;
        if (path.empty() || path.back() != '/') path += '/';
        path += entry;
        return path;
    };
    HostFileStatus status;
    if (plain && files_.stat(inDirectory(name), status) == 0) return std::string(name);
    // A NUL cannot occur in a host path, so it separates directory and name without ambiguity. The
    // upper-case name lets different spellings share one entry.
    std::string key = directory + '\0' + dos_names::upper(name);
    if (auto kept = found_.find(key); kept != found_.end()) {
        if (files_.stat(inDirectory(kept->second), status) == 0) return kept->second;
        // The remembered entry is gone from the host, so it is forgotten and the directory is read
        // afresh.
        found_.erase(kept);
    }
    std::vector<std::string> names;
    if (files_.list(directory, names) != 0) return {};
    std::string found;
    for (const std::string& n : names) {
        // An exact match wins even after another spelling was seen; otherwise the first one in the
        // listing's order is taken.
        if (n == name) return n;
        if (found.empty() && equalIgnoringCase(n, name)) found = n;
    }
    if (plain && !found.empty()) {
        constexpr size_t kMostKept = 256;
        // Emptying the whole store costs no more than new listings, as its contents can be found
        // again.
        if (found_.size() >= kMostKept) found_.clear();
        found_[key] = found;
    }
    return found;
}

// Remembers the spelling of the components of a host path under C:'s root. With root /srv/dos,
// "/srv/dos/Games/x" records Games for GAMES in the root and x for X in Games. Paths elsewhere are
// ignored.
void DosPaths::learnSpelling(const std::string& hostPath) {
    std::string rest;
    if (root_.empty()) {
        rest = hostPath;
    } else if (hostPath.compare(0, root_.size() + 1, root_ + "/") == 0) {
        rest = hostPath.substr(root_.size());
    } else {
        return;
    }
    if (rest.empty() || rest[0] != '/') return;
    std::vector<std::string> components;
    for (std::string_view part : splitPath(rest)) {
        if (part == "." || part == "..") return;
        // The key names the parent directory, so it is built before this part joins the
        // components.
        std::string key = hostPathOf(c_, components) + '\0' + dos_names::upper(part);
        // Checked by findEntry, as anything it keeps, before it is used.
        found_.try_emplace(std::move(key), part);
        components.emplace_back(part);
    }
}

// Returns 0 or a DOS error; out is to be used only after 0. A missing last component is no error:
// exists is then false and hostPath ends in the name as given, which is what creating a file
// needs. A missing directory on the way is an error.
uint16_t DosPaths::resolve(std::string_view dosName, Resolved& out, bool allowWildcards) const {
    // A NUL would end the path early on the host and would confuse the keys of found_.
    if (dosName.find('\0') != std::string_view::npos) return kPathNotFound;
    const Drive* drive = &c_;
    char letter = 'C';
    if (dosName.size() >= 2 && dosName[1] == ':') {
        letter = static_cast<char>(dosName[0] & ~0x20);
        if (letter != 'C') {
            auto it = std::find_if(others_.begin(), others_.end(),
                                   [letter](const auto& d) { return d.first == letter; });
            if (it == others_.end()) return kInvalidDrive;
            drive = &it->second;
        }
        dosName.remove_prefix(2);
    }
    // Another drive's current directory is its root.
    bool absolute =
        letter != 'C' || (!dosName.empty() && (dosName[0] == '\\' || dosName[0] == '/'));
    const std::string drivePrefix = std::string(1, letter) + ":";
    std::vector<std::string_view> parts = splitPath(dosName);
    out = {};
    if (parts.empty()) {
        // "C:" without a path is refused, while "C:\" and a bare "D:" give the root, with
        // lastComponent left empty.
        if (!absolute) return kPathNotFound;
        out.hostPath = out.hostParent = hostPathOf(*drive, {});
        out.exists = true;
        out.dosPath = drivePrefix + "\\";
        return 0;
    }
    // The directories: every component but the last must exist as a host directory.
    std::vector<std::string> components = absolute ? std::vector<std::string>{} : current_;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string_view part = parts[i];
        if (part == ".") continue;
        if (part == "..") {
            // The parent of the root is an error, so ".." cannot climb out of the drive.
            if (components.empty()) return kPathNotFound;
            components.pop_back();
            continue;
        }
        if (!validComponent(part, false)) return kPathNotFound;
        std::string hostName = findEntry(hostPathOf(*drive, components), part);
        HostFileStatus status;
        if (hostName.empty()) return kPathNotFound;
        components.push_back(hostName);
        if (files_.stat(hostPathOf(*drive, components), status) != 0 || !status.isDirectory)
            return kPathNotFound;
    }
    std::string_view last = parts.back();
    // The result is described as if the directory had been named directly. From \A\B, ".." gives
    // hostPath for A, "A" as lastComponent and the root as hostParent.
    if (last == "." || last == "..") {
        if (last == "..") {
            if (components.empty()) return kPathNotFound;
            components.pop_back();
        }
        out.hostPath = hostPathOf(*drive, components);
        out.exists = true;
        if (!components.empty()) {
            out.lastComponent = components.back();
            components.pop_back();
        }
        out.hostParent = hostPathOf(*drive, components);
        // Put back because the DOS path below is built from the full list.
        if (!out.lastComponent.empty()) components.push_back(out.lastComponent);
    } else {
        if (!validComponent(last, allowWildcards)) return kFileNotFound;
        out.hostParent = hostPathOf(*drive, components);
        out.lastComponent = std::string(last);
        // A pattern names no single entry, so nothing is looked up and exists stays false.
        std::string hostName =
            dos_names::hasWildcards(last) ? std::string{} : findEntry(out.hostParent, last);
        out.exists = !hostName.empty();
        components.push_back(out.exists ? hostName : std::string(last));
        out.hostPath = hostPathOf(*drive, components);
    }
    // The parent is tested even when the file is missing, since a name that does not exist has no
    // canonical form. An existing entry is tested too, as it may itself be a link.
    if (!staysUnderRoot(*drive, out.hostParent) ||
        (out.exists && !staysUnderRoot(*drive, out.hostPath))) {
        return kPathNotFound;
    }
    out.dosPath = drivePrefix;
    for (const std::string& c : components) out.dosPath += "\\" + dos_names::upper(c);
    if (components.empty()) out.dosPath += "\\";
    return 0;
}

std::string DosPaths::currentDirectory() const {
    std::string path;
    for (const std::string& c : current_) path += "\\" + dos_names::upper(c);
    return path.empty() ? "\\" : path;
}

uint16_t DosPaths::changeDirectory(std::string_view dosName) {
    Resolved r;
    uint16_t error = resolve(dosName, r);
    // Whatever resolve reports, a failed change of directory is "path not found" to the caller.
    if (error != 0) return kPathNotFound;
    HostFileStatus status;
    if (!r.exists || files_.stat(r.hostPath, status) != 0 || !status.isDirectory)
        return kPathNotFound;
    if (r.dosPath.compare(0, 2, "C:") != 0) return kPathNotFound;  // C: is the current drive
    // What follows the root is already in host spelling, so current_ can be joined into host paths
    // without another lookup. For the root itself no parts remain and current_ ends up empty.
    std::string rest = r.hostPath.substr(root_.size());
    current_.clear();
    for (std::string_view part : splitPath(rest)) current_.emplace_back(part);
    return 0;
}

// Works on the text alone, without asking the host, and knows C: only. With root /srv/dos,
// "/srv/dos/a/../b.txt" gives "C:\B.TXT". The result is empty for a path outside the root or one
// whose ".." climbs above it.
std::string DosPaths::dosPathOf(const std::string& hostPath) const {
    if (hostPath.empty() || hostPath[0] != '/') return {};
    std::string rest;
    if (root_.empty()) {
        rest = hostPath;
    } else if (hostPath == root_) {
        rest = "/";
    } else if (hostPath.compare(0, root_.size() + 1, root_ + "/") == 0) {
        rest = hostPath.substr(root_.size());
    } else {
        return {};
    }
    std::string dos = "C:";
    std::vector<std::string> kept;
    for (std::string_view part : splitPath(rest)) {
        if (part == ".") continue;
        if (part == "..") {
            if (kept.empty()) return {};
            kept.pop_back();
            continue;
        }
        kept.emplace_back(part);
    }
    for (const std::string& c : kept) dos += "\\" + dos_names::upper(c);
    if (kept.empty()) dos += "\\";
    return dos;
}

}  // namespace pc
