/*
 * Builds the --help and --version texts as strings and leaves printing to the caller. HostOptionOf
 * finds which was asked for; UsageText and VersionText then word the answer for a host program
 * name. A dialer's help takes its option syntax from its DialerProfile, so a change there shows up
 * here too, while the settings program has a fixed text.
 */
#include "programs/common/host_usage.h"

#include <string_view>

#include "dialer/dialer_profile.h"

namespace nuv {

namespace {

constexpr std::string_view kFiles =
    "Settings (NUV.CNF), directory files and the call log live in the program\n"
    "directory: $NUV_HOME, else the program's own directory when it holds\n"
    "NUV.CNF or may be written, else ${XDG_CONFIG_HOME:-~/.config}/nuv.\n";

std::string SyntaxOf(const DialerProfile& profile) {
    std::string text;
    // The profile's lines are joined with a line end added after each, so the result can be
    // followed directly by more text.
    for (std::string_view line : profile.syntaxLines) {
        text.append(line);
        text.push_back('\n');
    }
    return text;
}

std::string DialerUsage(const std::string& name, const DialerProfile& profile,
                        std::string_view summary) {
    // The summary must end with its own line end, because the syntax lines follow it directly.
    return "Usage: " + name + " [FILENAME] [/OPTION/OPTION ...]\n" + "       " + name +
           " --help | --version\n" + std::string(summary) + SyntaxOf(profile) +
           "  --help     show this help and end\n"
           "  --version  show the version and end\n\n" +
           std::string(kFiles) + "Serial ports: NUV_COM1, NUV_COM2. More in " + name + "(1).\n";
}

}  // namespace

HostOption HostOptionOf(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // Only exact, lower-case spellings match, and the first one wins: "--version --help" gives
        // Version. Other arguments are passed over, not rejected.
        if (argument == "--help") return HostOption::Help;
        if (argument == "--version") return HostOption::Version;
    }
    return HostOption::None;
}

std::string UsageText(const std::string& hostName) {
    if (hostName == "nuvn") {
        return DialerUsage(hostName, NonResidentProfile(),
                           "A telephone directory and modem dialer.\n");
    }
    if (hostName == "nuvr") {
        return DialerUsage(hostName, ResidentProfile(),
                           "The dialer of nuvn, resident: its hot key pops it up over "
                           "other programs.\n");
    }
    // Any name other than nuvn and nuvr ends up here.
    return "Usage: " + hostName + "\n" + "       " + hostName +
           " --help | --version\n"
           "The settings form of the NUV dialers: colours, options, modem and hot key,\n"
           "written to NUV.CNF when the form is left with Esc. It takes no arguments.\n\n" +
           std::string(kFiles) + "More in " + hostName + "(1).\n";
}

std::string VersionText(const std::string& hostName) {
    // NUV_VERSION must be a macro holding a string literal, since it is joined to its neighbour at
    // compile time.
    return hostName + " (NUV) " NUV_VERSION "\n";
}

}  // namespace nuv
