/*
 * Checks which directory a program takes as its home, given how it was invoked, where the
 * executable really lies and a few environment values. The fixture builds a small tree in a
 * scratch directory, and inputs() describes a start within it, so chooseProgramHome() can be
 * tested without touching the process environment. The last test covers the step before, where
 * programHomeInputs() gathers those values from the running process.
 */
#include "programs/common/program_home.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/real_binary.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// A scratch tree: a build directory, an installed prefix and a folder of links.
class ProgramHomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = scratch_.path();
        fs::create_directories(root_ + "/build");
        fs::create_directories(root_ + "/prefix/bin");
        fs::create_directories(root_ + "/prefix/share/nuv");
        fs::create_directories(root_ + "/links");
        touch("/build/nuvn");
        touch("/prefix/bin/nuvn");
        fs::create_symlink(root_ + "/prefix/bin/nuvn", root_ + "/links/nuvn");
    }
    // The name is appended to root_ as it stands, so it has to begin with a slash.
    void touch(const std::string& name) const { std::ofstream(root_ + name) << "x"; }
    ProgramHomeInputs inputs(const std::string& invoked, const std::string& executable) const {
        ProgramHomeInputs in;
        in.invokedPath = root_ + invoked;
        in.executablePath = root_ + executable;
        // This directory is never created; the tests only compare the path chosen.
        in.home = root_ + "/home";
        return in;
    }
    nuvtest::ScratchHome scratch_;
    std::string root_;
};

TEST_F(ProgramHomeTest, NuvHomeComesFirst) {
    ProgramHomeInputs in = inputs("/build/nuvn", "/build/nuvn");
    in.nuvHome = root_ + "/elsewhere/";
    ProgramHome home = chooseProgramHome(in);
    // The closing slash is dropped, and the directory need not exist.
    EXPECT_EQ(home.directory, root_ + "/elsewhere");
    EXPECT_EQ(home.kind, ProgramHomeKind::NuvHome);
}

TEST_F(ProgramHomeTest, AWritableBuildTreeIsTheProgramDirectory) {
    ProgramHome home = chooseProgramHome(inputs("/build/nuvn", "/build/nuvn"));
    EXPECT_EQ(home.directory, root_ + "/build");
    EXPECT_EQ(home.kind, ProgramHomeKind::Executable);
}

TEST_F(ProgramHomeTest, AnInstalledCopyUsesTheUserDirectoryUnlessItHoldsNuvCnf) {
    ProgramHomeInputs in = inputs("/prefix/bin/nuvn", "/prefix/bin/nuvn");
    // The fixture has just created this bin directory, so a lack of write permission is not what
    // rules it out.
    ProgramHome home = chooseProgramHome(in);
    EXPECT_EQ(home.directory, root_ + "/home/.config/nuv");
    EXPECT_EQ(home.kind, ProgramHomeKind::UserConfig);

    in.xdgConfigHome = root_ + "/config";
    EXPECT_EQ(chooseProgramHome(in).directory, root_ + "/config/nuv");
    in.xdgConfigHome = "relative/config";  // not absolute: ignored
    EXPECT_EQ(chooseProgramHome(in).directory, root_ + "/home/.config/nuv");

    // The configuration file makes the executable's directory win over the user's.
    touch("/prefix/bin/nuv.cnf");  // any case of the name
    home = chooseProgramHome(in);
    EXPECT_EQ(home.directory, root_ + "/prefix/bin");
    EXPECT_EQ(home.kind, ProgramHomeKind::Executable);
}

TEST_F(ProgramHomeTest, ALinkCountsWhereItLiesWhenNuvCnfIsThereElseItsTarget) {
    ProgramHomeInputs in = inputs("/links/nuvn", "/prefix/bin/nuvn");
    EXPECT_EQ(chooseProgramHome(in).directory, root_ + "/home/.config/nuv");
    touch("/prefix/bin/NUV.CNF");
    EXPECT_EQ(chooseProgramHome(in).directory, root_ + "/prefix/bin");
    // Both directories hold the file now, and the one with the link is preferred to its target.
    touch("/links/NUV.CNF");
    EXPECT_EQ(chooseProgramHome(in).directory, root_ + "/links");
}

TEST_F(ProgramHomeTest, ADirectoryTheUserMayNotWriteIsPassedOver) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write anywhere";
    fs::permissions(root_ + "/build", fs::perms::owner_write, fs::perm_options::remove);
    ProgramHome home = chooseProgramHome(inputs("/build/nuvn", "/build/nuvn"));
    // Write permission comes back before the check, so that the scratch tree can be removed
    // whatever the result.
    fs::permissions(root_ + "/build", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(home.kind, ProgramHomeKind::UserConfig);
}

TEST(ProgramHome, InvokedThroughPathIsFoundOnPath) {
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string dir = fs::path(exe).parent_path().string();
    std::string name = fs::path(exe).filename().string();
    const char* oldPath = std::getenv("PATH");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = oldPath ? oldPath : "";
    ::setenv("PATH", ("/nonexistent:" + dir).c_str(), 1);
    // The bare name has no directory, so it must be searched for along PATH, past a first entry
    // that does not exist.
    ProgramHomeInputs in = programHomeInputs(name.c_str());
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(in.invokedPath, exe);
    EXPECT_EQ(in.executablePath, exe);
}

}  // namespace
}  // namespace pc
