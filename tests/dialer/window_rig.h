#pragma once

// NUVN's window as the dialer's tests run it: NUVC's colour set, entries that
// all have a number, and start() writing NUV.CNF and NUV.DIR in C:\NUV before
// each run.

#include <string>
#include <string_view>
#include <vector>

#include "support/nuvn_window.h"

namespace nuvtest::window {

constexpr const char* kDirectoryPath = "C:\\NUV\\NUV.DIR";
constexpr const char* kLogPath = "C:\\NUV\\NUV.LOG";

// An entry with 555-0100 for its number unless told.
inline std::string Entry(std::string_view initials, std::string_view name,
                         std::string_view comment = {}, std::string_view number = "555-0100") {
    return nuvtest::Entry(initials, name, comment, number);
}

// Entries named "Name 01", "Name 02", ...
inline std::vector<std::string> NumberedEntries(int count) {
    std::vector<std::string> entries;
    for (int i = 1; i <= count; ++i) {
        std::string name = "Name " + std::string(i < 10 ? "0" : "") + std::to_string(i);
        entries.push_back(Entry("NN", name, "Comment", "555-01" + std::to_string(10 + i % 90)));
    }
    return entries;
}

struct WindowRig : NuvnWindowRig {
    using NuvnWindowRig::NuvnWindowRig;

    // Settings and directory, then the program with this tail.
    PcRig::RunResult start(const std::vector<std::string>& entries, const std::string& tail = {},
                           const nuv::Settings& settings = ColourSetSettings()) {
        writeConfig(settings);
        writeDirectory(entries);
        return run(tail);
    }
};

}  // namespace nuvtest::window
