#include "pc/dos/dos_paths.h"

#include "pc/dos/dos_names.h"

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
    for (unsigned char c : part) {
        if (c < 0x20 || c == 0x7F) return false;
        if (std::string_view("\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
        if (!allowWildcards && (c == '*' || c == '?')) return false;
    }
    return true;
}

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

DosPaths::DosPaths(FileSystem& files, std::string hostRoot)
    : files_(files), root_(std::move(hostRoot)) {
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
    if (files_.canonical(root_.empty() ? "/" : root_, canonicalRoot_) != 0) canonicalRoot_ = root_;
    while (!canonicalRoot_.empty() && canonicalRoot_.back() == '/') canonicalRoot_.pop_back();
}

bool DosPaths::staysUnderRoot(const std::string& hostPath) const {
    if (canonicalRoot_.empty()) return true;
    std::string real;
    if (files_.canonical(hostPath, real) != 0) return true;  // nothing there to follow
    return real == canonicalRoot_ ||
           real.compare(0, canonicalRoot_.size() + 1, canonicalRoot_ + "/") == 0;
}

std::string DosPaths::hostPathOf(const std::vector<std::string>& components) const {
    std::string path = root_;
    for (const std::string& c : components) path += "/" + c;
    return path.empty() ? "/" : path;
}

std::string DosPaths::findEntry(const std::string& directory, std::string_view name) const {
    std::vector<std::string> names;
    if (files_.list(directory, names) != 0) return {};
    std::string found;
    for (const std::string& n : names) {
        if (n == name) return n;
        if (found.empty() && equalIgnoringCase(n, name)) found = n;
    }
    return found;
}

uint16_t DosPaths::resolve(std::string_view dosName, Resolved& out, bool allowWildcards) const {
    if (dosName.find('\0') != std::string_view::npos) return kPathNotFound;
    if (dosName.size() >= 2 && dosName[1] == ':') {
        char drive = static_cast<char>(dosName[0] & ~0x20);
        if (drive != 'C') return kInvalidDrive;
        dosName.remove_prefix(2);
    }
    bool absolute = !dosName.empty() && (dosName[0] == '\\' || dosName[0] == '/');
    std::vector<std::string_view> parts = splitPath(dosName);
    out = {};
    if (parts.empty()) {
        if (!absolute) return kPathNotFound;
        out.hostPath = out.hostParent = hostPathOf({});
        out.exists = true;
        out.dosPath = "C:\\";
        return 0;
    }
    // The directories: every component but the last must exist as a host directory.
    std::vector<std::string> components = absolute ? std::vector<std::string>{} : current_;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string_view part = parts[i];
        if (part == ".") continue;
        if (part == "..") {
            if (components.empty()) return kPathNotFound;
            components.pop_back();
            continue;
        }
        if (!validComponent(part, false)) return kPathNotFound;
        std::string hostName = findEntry(hostPathOf(components), part);
        HostFileStatus status;
        if (hostName.empty()) return kPathNotFound;
        components.push_back(hostName);
        if (files_.stat(hostPathOf(components), status) != 0 || !status.isDirectory)
            return kPathNotFound;
    }
    std::string_view last = parts.back();
    if (last == "." || last == "..") {
        if (last == "..") {
            if (components.empty()) return kPathNotFound;
            components.pop_back();
        }
        out.hostPath = hostPathOf(components);
        out.exists = true;
        if (!components.empty()) {
            out.lastComponent = components.back();
            components.pop_back();
        }
        out.hostParent = hostPathOf(components);
        if (!out.lastComponent.empty()) components.push_back(out.lastComponent);
    } else {
        if (!validComponent(last, allowWildcards)) return kFileNotFound;
        out.hostParent = hostPathOf(components);
        out.lastComponent = std::string(last);
        std::string hostName =
            dos_names::hasWildcards(last) ? std::string{} : findEntry(out.hostParent, last);
        out.exists = !hostName.empty();
        components.push_back(out.exists ? hostName : std::string(last));
        out.hostPath = hostPathOf(components);
    }
    if (!staysUnderRoot(out.hostParent) || (out.exists && !staysUnderRoot(out.hostPath))) {
        return kPathNotFound;
    }
    out.dosPath = "C:";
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
    if (error != 0) return kPathNotFound;
    HostFileStatus status;
    if (!r.exists || files_.stat(r.hostPath, status) != 0 || !status.isDirectory)
        return kPathNotFound;
    std::string rest = r.hostPath.substr(root_.size());
    current_.clear();
    for (std::string_view part : splitPath(rest)) current_.emplace_back(part);
    return 0;
}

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
