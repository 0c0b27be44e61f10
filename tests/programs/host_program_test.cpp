/*
 * Checks how a host program's arguments, environment and directory are turned into the command
 * tail, serial devices and DOS paths that the emulated program sees.
 */
#include "programs/common/host_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace pc {
namespace {

TEST(HostProgram, ArgumentsBecomeTheCommandTail) {
    const char* none[] = {"nuvn"};
    EXPECT_EQ(commandTailFromArguments(1, none), "");
    const char* some[] = {"nuvn", "smith", "/b/t"};
    EXPECT_EQ(commandTailFromArguments(3, some), "smith /b/t");
    std::string longArgument(200, 'x');
    const char* many[] = {"nuvn", "a", longArgument.c_str()};
    // The tail is cut to 126 characters: "a", a space and 124 of the 200 x's.
    EXPECT_EQ(commandTailFromArguments(3, many), "a " + std::string(124, 'x'));
}

TEST(HostProgram, TakesTheSerialDevicesFromTheEnvironment) {
    setenv("NUV_COM1", "/dev/ttyACM0", 1);
    // A variable that is set but empty means no device; only an unset one falls back to the
    // default.
    setenv("NUV_COM2", "", 1);
    EXPECT_EQ(serialDevicePath(1), "/dev/ttyACM0");
    EXPECT_EQ(serialDevicePath(2), "");
    unsetenv("NUV_COM1");
    unsetenv("NUV_COM2");
    EXPECT_EQ(serialDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(serialDevicePath(2), "/dev/ttyS1");
}

TEST(HostProgram, ProgramPathIsTheDirectoryOnDriveC) {
    // The third argument is the host directory that serves as drive C; a program outside it has no
    // DOS path.
    EXPECT_EQ(dosProgramPath("NUVN.EXE", "/opt/nuv/"), "C:\\OPT\\NUV\\NUVN.EXE");
    EXPECT_EQ(dosProgramPath("NUVN.EXE", "/opt/nuv", "/opt"), "C:\\NUV\\NUVN.EXE");
    EXPECT_EQ(dosProgramPath("NUVN.EXE", "/opt/nuv", "/opt/nuv"), "C:\\NUVN.EXE");
    EXPECT_EQ(dosProgramPath("NUVN.EXE", "/opt/nuv", "/srv"), "");
}

TEST(HostProgram, ProgramDirectoryKeepsTheLastBackslash) {
    EXPECT_EQ(programDirectory("C:\\NUV\\NUVN.EXE"), "C:\\NUV\\");
    EXPECT_EQ(programDirectory("C:\\NUVN.EXE"), "C:\\");
    EXPECT_EQ(programDirectory("NUVN.EXE"), "");
}

}  // namespace
}  // namespace pc
