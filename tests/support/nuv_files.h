#pragma once

// What tests put in C:\NUV before a program of the system starts: where the
// programs and their files lie, directory entries and files, the NUV.CNF
// record, and the settings the window tests start from.
//
//   rig.writeFile(nuvtest::nuvFile("NUV.CNF"), nuvtest::ConfigFile(nuvtest::ColourSetSettings()));
//   rig.writeFile(nuvtest::nuvFile("NUV.DIR"),
//                 nuvtest::DirectoryFile({nuvtest::Entry("JS", "Smith", "Pipes", "555-0100")}));

#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"

namespace nuvtest {

constexpr const char* kProgramDir = "C:\\NUV\\";
constexpr const char* kNuvnPath = "C:\\NUV\\NUVN.EXE";
constexpr const char* kNuvrPath = "C:\\NUV\\NUVR.EXE";
constexpr const char* kNuvcPath = "C:\\NUV\\NUVC.EXE";

// The DOS path of a file in C:\NUV.
std::string nuvFile(std::string_view name);

// A 74-character entry: initials from column 1, name from 7, comment from 34
// and the number flush with column 74. A field longer than its columns runs
// on under the next one, which is written over it.
std::string Entry(std::string_view initials, std::string_view name, std::string_view comment = {},
                  std::string_view number = {});

// A line as the directory table holds it: filled with blanks, or cut, to 74
// characters.
std::string PaddedEntry(std::string text);

// A directory file: each entry and CR LF.
std::string DirectoryFile(const std::vector<std::string>& entries);

// The bytes of NUV.CNF holding these settings.
std::string ConfigFile(const nuv::Settings& settings);

// NUVC's colour set, no clock, no call log, a 200 Hz beep and NUV.DIR.
nuv::Settings ColourSetSettings();

// Colours that differ from slot to slot, so that every attribute on screen
// says which slot drew it.
constexpr nuv::ColorSet kDistinctColours{0x17, 0x1E, 0x2F, 0x30, 0x1A, 0x4F};
// The same with kDistinctColours, an 800 Hz beep, TEST.DIR and a blank modem
// set-up string.
nuv::Settings DistinctColourSettings();

}  // namespace nuvtest
