/*
 * Chooses the host directory for the program's files and can create it for a while.
 * programHomeInputs gathers the environment and the executable's paths; chooseProgramHome then
 * decides from these and the file system, the first match winning. The chosen directory need not
 * exist yet: MadeDirectories creates what is missing and, when destroyed, removes what stayed
 * empty.
 */
#include "programs/common/program_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "console/text.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one look the same to the callers.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (nuv::UpperAscii(a[i]) != nuv::UpperAscii(b[i])) return false;
    }
    return true;
}

// A lone "/" is kept, so the root does not turn into an empty path.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The executable named as a shell finds it: a name with a "/" as it is, a
// bare name on PATH.
std::string invokedPath(const char* argv0) {
    std::string name = argv0 ? argv0 : "";
    if (name.empty()) return {};
    std::error_code ec;
    // A name with a slash is made absolute without checking that the file exists.
    if (name.find('/') != std::string::npos) return fs::absolute(name, ec).string();
    std::string path = environment("PATH");
    size_t start = 0;
    // The <= lets a trailing colon count: "/bin:" has size 5, and the pass with start at 5 yields
    // an empty entry, which stands for the current directory.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        // Directories can pass the X_OK test too, so they are ruled out separately.
        if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate, ec)) {
            return fs::absolute(candidate, ec).string();
        }
        start = end + 1;
    }
    return {};
}

// A bin directory beside share/nuv: where cmake --install put the programs.
bool installedBin(const fs::path& directory) {
    std::error_code ec;
    // For example, /usr/local/bin counts when /usr/local/share/nuv exists.
    return directory.filename() == "bin" &&
           fs::is_directory(directory.parent_path() / "share" / "nuv", ec);
}

}  // namespace

bool holdsConfigFile(const std::string& directory) {
    std::error_code ec;
    // A directory that is missing or cannot be read sets ec, which ends the loop and answers false
    // instead of throwing.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (sameIgnoringCase(it->path().filename().string(), "NUV.CNF") && !it->is_directory(ec)) {
            return true;
        }
    }
    return false;
}

ProgramHome chooseProgramHome(const ProgramHomeInputs& inputs) {
    std::error_code ec;
    if (!inputs.nuvHome.empty()) {
        return {withoutTrailingSlash(fs::absolute(inputs.nuvHome, ec).string()),
                ProgramHomeKind::NuvHome};
    }
    if (!inputs.invokedPath.empty()) {
        std::string linkDirectory = fs::path(inputs.invokedPath).parent_path().string();
        // Being writable is not enough for the link's directory, unlike the executable's own
        // below: it must already hold the file.
        if (holdsConfigFile(linkDirectory)) {
            return {withoutTrailingSlash(linkDirectory), ProgramHomeKind::Executable};
        }
    }
    if (!inputs.executablePath.empty()) {
        fs::path directory = fs::path(inputs.executablePath).parent_path();
        // A configuration file settles it even in a read-only directory or an installed bin; only
        // without one do the other two tests matter.
        if (holdsConfigFile(directory.string()) ||
            (::access(directory.c_str(), W_OK) == 0 && !installedBin(directory))) {
            return {withoutTrailingSlash(directory.string()), ProgramHomeKind::Executable};
        }
    }
    // Relative values of XDG_CONFIG_HOME are to be ignored.
    fs::path base = !inputs.xdgConfigHome.empty() && inputs.xdgConfigHome[0] == '/'
                        ? fs::path(inputs.xdgConfigHome)
                        : fs::path(inputs.home) / ".config";
    return {withoutTrailingSlash((base / "nuv").string()), ProgramHomeKind::UserConfig};
}

ProgramHomeInputs programHomeInputs(const char* argv0) {
    ProgramHomeInputs inputs;
    inputs.nuvHome = environment("NUV_HOME");
    inputs.invokedPath = invokedPath(argv0);
    std::error_code ec;
    // If the link cannot be read this stays empty, and chooseProgramHome skips the executable's
    // directory.
    inputs.executablePath = fs::read_symlink("/proc/self/exe", ec).string();
    if (inputs.invokedPath.empty()) inputs.invokedPath = inputs.executablePath;
    inputs.xdgConfigHome = environment("XDG_CONFIG_HOME");
    inputs.home = environment("HOME");
    if (inputs.home.empty()) {
        if (passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
            inputs.home = entry->pw_dir;
        }
    }
    return inputs;
}

MadeDirectories::MadeDirectories(const std::string& directory) {
    std::error_code ec;
    std::vector<fs::path> missing;
    // Climbs from the wanted directory to the first one that exists, so missing holds the deepest
    // first. With ~/.config absent, ~/.config/nuv gives nuv, then .config; the loop below goes
    // through them backwards because a parent must exist before its child.
    for (fs::path p = directory; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        // A root is its own parent, so the climb would not end there by itself.
        if (p == p.parent_path()) break;
    }
    // Private to the user, as the XDG base directory rules ask.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // create_directory also returns false for a directory that already exists, so one that
        // appeared in the meantime is not recorded in made_ and not removed later.
        if (!fs::create_directory(*it, ec)) break;
        fs::permissions(*it, fs::perms::owner_all, ec);
        made_.push_back(*it);
    }
}

MadeDirectories::~MadeDirectories() {
    std::error_code ec;
    // Children go before their parents. The first directory that is not empty ends the loop, since
    // those above it contain it.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        if (!fs::is_empty(*it, ec) || ec) break;
        fs::remove(*it, ec);
    }
}

}  // namespace pc
