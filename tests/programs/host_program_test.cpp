#include "programs/common/host_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace pc {
namespace {

TEST(HostProgram, ArgumentsBecomeTheCommandTail) {
    const char* none[] = {"nuvn"};
    EXPECT_EQ(commandTailFromArguments(1, none), "");
    const char* some[] = {"nuvn", "smith", "/b/t"};
    EXPECT_EQ(commandTailFromArguments(3, some), "smith /b/t");
    std::string longArgument(200, 'x');
    const char* many[] = {"nuvn", "a", longArgument.c_str()};
    EXPECT_EQ(commandTailFromArguments(3, many), "a " + std::string(124, 'x'));
}

TEST(HostProgram, TakesTheSerialDevicesFromTheEnvironment) {
    setenv("NUV_COM1", "/dev/ttyACM0", 1);
    setenv("NUV_COM2", "", 1);
    EXPECT_EQ(serialDevicePath(1), "/dev/ttyACM0");
    EXPECT_EQ(serialDevicePath(2), "");
    unsetenv("NUV_COM1");
    unsetenv("NUV_COM2");
    EXPECT_EQ(serialDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(serialDevicePath(2), "/dev/ttyS1");
}

class ProgramPath : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* home = std::getenv("NUV_HOME");
        if (home) saved_ = home;
        hadHome_ = home != nullptr;
    }
    void TearDown() override {
        if (hadHome_) {
            ::setenv("NUV_HOME", saved_.c_str(), 1);
        } else {
            ::unsetenv("NUV_HOME");
        }
    }

  private:
    std::string saved_;
    bool hadHome_ = false;
};

TEST_F(ProgramPath, NuvHomeNamesTheProgramDirectory) {
    ::setenv("NUV_HOME", "/opt/nuv/", 1);
    EXPECT_EQ(dosProgramPath("NUVN.EXE"), "C:\\OPT\\NUV\\NUVN.EXE");
    EXPECT_EQ(dosProgramPath("NUVN.EXE", "/opt"), "C:\\NUV\\NUVN.EXE");
    EXPECT_EQ(dosProgramPath("NUVN.EXE", "/opt/nuv"), "C:\\NUVN.EXE");
    EXPECT_EQ(dosProgramPath("NUVN.EXE", "/srv"), "");
}

TEST_F(ProgramPath, WithoutNuvHomeTheExecutableDirectory) {
    ::unsetenv("NUV_HOME");
    std::string exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    std::string expected = "C:";
    for (char c : exeDir)
        expected += c == '/' ? '\\' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    EXPECT_EQ(dosProgramPath("NUVR.EXE"), expected + "\\NUVR.EXE");
}

TEST(HostProgram, ProgramDirectoryKeepsTheLastBackslash) {
    EXPECT_EQ(programDirectory("C:\\NUV\\NUVN.EXE"), "C:\\NUV\\");
    EXPECT_EQ(programDirectory("C:\\NUVN.EXE"), "C:\\");
    EXPECT_EQ(programDirectory("NUVN.EXE"), "");
}

}  // namespace
}  // namespace pc
