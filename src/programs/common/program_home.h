#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pc {

// Where a program's files (NUV.CNF, the directory files, NUV.LOG) live on
// the host: the directory that becomes its program directory.

// What the choice looks at, gathered from the process so that tests can
// give their own.
struct ProgramHomeInputs {
    std::string nuvHome;         // $NUV_HOME; empty when unset
    std::string invokedPath;     // the executable as invoked: argv[0] found on PATH, maybe a link
    std::string executablePath;  // the executable itself (/proc/self/exe)
    std::string xdgConfigHome;   // $XDG_CONFIG_HOME
    std::string home;            // $HOME, else the password database's
};

enum class ProgramHomeKind {
    NuvHome,     // $NUV_HOME
    Executable,  // beside the executable (or the link it was invoked through)
    UserConfig,  // ${XDG_CONFIG_HOME:-~/.config}/nuv
};

struct ProgramHome {
    std::string directory;  // absolute, without a trailing "/"
    ProgramHomeKind kind = ProgramHomeKind::Executable;
};

// The first that applies: $NUV_HOME; the directory of the link as invoked
// when it holds NUV.CNF; the executable's own directory when it holds
// NUV.CNF, or when the user may write there and it is not an installed
// copy's bin (one beside share/nuv); else the per-user directory.
ProgramHome chooseProgramHome(const ProgramHomeInputs& inputs);

ProgramHomeInputs programHomeInputs(const char* argv0);

// Whether `directory` holds NUV.CNF, in any case of its name.
bool holdsConfigFile(const std::string& directory);

// Makes a directory with the parents it lacks, private to the user, and
// takes away again, when it goes, those of them that are still empty: the
// per-user directory is made for nuvc, which writes NUV.CNF into it when
// its form is left.
class MadeDirectories {
  public:
    explicit MadeDirectories(const std::string& directory);
    ~MadeDirectories();
    MadeDirectories(const MadeDirectories&) = delete;
    MadeDirectories& operator=(const MadeDirectories&) = delete;

  private:
    std::vector<std::filesystem::path> made_;
};

}  // namespace pc
