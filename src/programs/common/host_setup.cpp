/*
 * Does the host's side of starting a program: judging the terminal, answering host options,
 * choosing the PC's configuration and wording messages. The terminal description from UserTerminal
 * serves both CheckTerminalType and HostPcConfig. HostPcConfig and HostProgramPath must agree on
 * the drive, so both ask dosNamesCanReach about the same directory: where it says no, the first
 * mounts drive P: and the second returns a path on it.
 */
#include "programs/common/host_setup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "host/terminal/terminal_capabilities.h"
#include "programs/common/host_program.h"
#include "programs/common/host_usage.h"

namespace nuv {

namespace {

constexpr const char* kHostRoot = "/";  // drive C:

}  // namespace

pc::TerminalCapabilities UserTerminal() {
    const char* term = std::getenv("TERM");
    return pc::TerminalCapabilities::fromTerminfo(term ? term : "", -1);
}

bool CheckTerminalType(const std::string& name, const pc::TerminalCapabilities& caps) {
    const char* value = std::getenv("TERM");
    std::string term = value ? value : "";
    // Only a terminal that is described can be refused. For one that is not, addressesCursor is
    // not consulted: the user gets a notice and the run goes on.
    if (caps.described && !caps.addressesCursor) {
        PrintHostMessage(name + ": the terminal type '" + term +
                         "' cannot move the cursor, which the window needs; run " + name +
                         " in a terminal that can (xterm, for one)");
        return false;
    }
    if (!caps.described) {
        PrintHostMessage(name + ": " +
                         (term.empty() ? std::string("TERM is not set")
                                       : "the terminal type '" + term + "' is not in terminfo") +
                         "; drawing as for xterm");
    }
    return true;
}

std::string HostProgramName(const char* programFileName) {
    std::string name(programFileName);
    // Without a dot, find gives npos and the whole name is kept.
    name = name.substr(0, name.find('.'));
    // tolower is undefined for negative values, hence the cast through unsigned char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

void PrintHostMessage(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    // A text that brings its own line end gets no second one; an empty text still prints a line.
    if (text.empty() || text.back() != '\n') std::fputs("\n", stderr);
    std::fflush(stderr);
}

std::optional<int> AnswerHostOption(const std::string& name, int argc, const char* const* argv) {
    switch (HostOptionOf(argc, argv)) {
        case HostOption::Help:
            std::fputs(UsageText(name).c_str(), stdout);
            // An answered option yields 0, which is still a value: callers must test whether the
            // optional is filled, not whether the code is nonzero.
            return 0;
        case HostOption::Version:
            std::fputs(VersionText(name).c_str(), stdout);
            return 0;
        case HostOption::None:
            break;
    }
    return std::nullopt;
}

pc::PcConfig HostPcConfig(const pc::ProgramHome& home, const pc::TerminalCapabilities& terminal) {
    pc::PcConfig config;
    const char* noColor = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as unset. Fewer than 8 colours gives the monochrome adapter
    // whatever NO_COLOR says.
    if ((noColor && *noColor) || terminal.colours < 8) {
        config.machine.adapter = pc::AdapterKind::VgaMonoPort;
    }
    config.dos.fileSystemRoot = kHostRoot;
    config.dos.currentDirectory = "";  // the host's current directory
    if (!pc::dosNamesCanReach(home.directory)) {
        config.dos.drives.emplace_back(pc::kProgramDrive, home.directory);
    }
    return config;
}

std::string HostProgramPath(const char* programFileName, const pc::ProgramHome& home) {
    std::string path = pc::dosNamesCanReach(home.directory)
                           ? pc::dosProgramPath(programFileName, home.directory, kHostRoot)
                           : std::string(1, pc::kProgramDrive) + ":\\" + programFileName;
    // dosProgramPath returns "" for a directory outside the root; the bare file name then stands
    // in.
    return path.empty() ? programFileName : path;
}

std::string NoConfigMessage(const std::string& name, const pc::ProgramHome& home) {
    return name + ": no NUV.CNF in " + home.directory + "/; nuvc creates it there" +
           (home.kind == pc::ProgramHomeKind::NuvHome ? " (NUV_HOME)" : "");
}

}  // namespace nuv
