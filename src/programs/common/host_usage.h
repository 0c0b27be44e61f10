#pragma once

#include <string>

namespace nuv {

// --help and --version, which every program answers as GNU programs do,
// before the machine starts; the DOS-style options stay the system's own.
enum class HostOption { None, Help, Version };

// The first of --help and --version among the arguments.
HostOption HostOptionOf(int argc, const char* const* argv);

// "nuvn", "nuvr" or "nuvc": a short usage built around the system's own
// syntax text, and the version line.
std::string UsageText(const std::string& hostName);
std::string VersionText(const std::string& hostName);

}  // namespace nuv
