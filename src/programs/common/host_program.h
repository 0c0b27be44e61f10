#pragma once

#include <array>
#include <string>

namespace pc {

// How a host process becomes a DOS program: its command line becomes the
// command tail and its executable gets a DOS path on drive C:.

// The arguments after the program name joined by single blanks, cut to the
// 126 characters a command tail holds.
std::string commandTailFromArguments(int argc, const char* const* argv);

// The DOS path of a program file named `fileName` ("NUVN.EXE") in the host
// directory `hostDirectory` (see program_home.h), mapped under
// `fileSystemRoot` (drive C:). "" when that directory lies outside the root.
std::string dosProgramPath(const std::string& fileName, const std::string& hostDirectory,
                           const std::string& fileSystemRoot = "/");

// The drive a program directory gets of its own when its host path holds
// characters DOS names cannot (+ , ; = [ ] " | < > : a backslash, a tab or
// another control character), so that the programs reach their files
// whatever the host path is called.
constexpr char kProgramDrive = 'P';
// Whether every name in the host path can be a DOS path component.
bool dosNamesCanReach(const std::string& hostDirectory);

// The host device behind COM1 or COM2: $NUV_COM1 / $NUV_COM2 when set (an
// empty value means none), else /dev/ttyS0 / /dev/ttyS1.
std::string serialDevicePath(int number);
// Both, COM1's first.
std::array<std::string, 2> serialDevicePaths();

// The directory a program path lies in: the path cut after its last "\".
std::string programDirectory(const std::string& dosProgramPath);

}  // namespace pc
