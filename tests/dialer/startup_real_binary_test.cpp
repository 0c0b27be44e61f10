#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialer/dialer_profile.h"
#include "dialer/startup.h"
#include "support/real_binary.h"

namespace nuv {
namespace {

namespace fs = std::filesystem;

using nuvtest::buildDir;
using nuvtest::CommandResult;
using nuvtest::shellQuoted;

class RealBinaryStartup : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(buildDir() + "/nuvn") || !fs::exists(buildDir() + "/nuvr"))
            GTEST_SKIP() << "program binaries not built";
        ASSERT_FALSE(home_.path().empty());
    }
    // Runs a program binary with NUV_HOME pointing at the scratch home, from
    // inside `cwd` (the home when empty).
    CommandResult runBinary(const std::string& program, const std::string& args,
                            std::string cwd = {}) const {
        if (cwd.empty()) cwd = home_.path();
        return nuvtest::runCommand(
            "cd " + shellQuoted(cwd) + " && NUV_HOME=" + shellQuoted(home_.path()) + " " +
            shellQuoted(buildDir() + "/" + program) + " " + args + " </dev/null");
    }
    nuvtest::ScratchHome home_;
};

TEST_F(RealBinaryStartup, SyntaxTextsOnStandardOutput) {
    CommandResult nuvn = runBinary("nuvn", "'/?'");
    EXPECT_EQ(nuvn.exitCode, 0);
    EXPECT_EQ(nuvn.output, SyntaxText(NonResidentProfile()));
    CommandResult nuvnHelp = runBinary("nuvn", "smith/h");
    EXPECT_EQ(nuvnHelp.output, SyntaxText(NonResidentProfile()));
    CommandResult nuvr = runBinary("nuvr", "'/?'");
    EXPECT_EQ(nuvr.exitCode, 0);
    EXPECT_EQ(nuvr.output, SyntaxText(ResidentProfile()));
}

TEST_F(RealBinaryStartup, MissingConfigurationMessages) {
    CommandResult nuvn = runBinary("nuvn", "smith /b");
    EXPECT_EQ(nuvn.exitCode, 0);
    EXPECT_EQ(nuvn.output, "Configuration File NUV.CNF Not Found\r\n");
    CommandResult nuvr = runBinary("nuvr", "");
    EXPECT_EQ(nuvr.exitCode, 0);
    EXPECT_EQ(nuvr.output, "Config File NUV.CNF Not Found\r\n");
}

TEST_F(RealBinaryStartup, ConfigurationIsFoundInNuvHomeNotTheCurrentDirectory) {
    std::string elsewhere = home_.path() + "/elsewhere";
    fs::create_directories(elsewhere);
    home_.write("elsewhere/NUV.CNF", std::string(89, '\0'));
    CommandResult nuvn = runBinary("nuvn", "", elsewhere);
    EXPECT_EQ(nuvn.output, "Configuration File NUV.CNF Not Found\r\n");
}

}  // namespace
}  // namespace nuv
