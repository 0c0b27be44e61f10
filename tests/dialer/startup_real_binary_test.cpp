#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialer/dialer_profile.h"
#include "dialer/startup.h"

namespace nuv {
namespace {

namespace fs = std::filesystem;

std::string buildDir() {
    if (const char* dir = std::getenv("NUV_BUILD_DIR"); dir && *dir) return dir;
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

struct HostRun {
    std::string output;
    int exitCode = -1;
};

// Runs a program binary with NUV_HOME pointing at `home`, from inside `cwd`
// (`home` when empty).
HostRun runBinary(const std::string& program, const std::string& home, const std::string& args,
                  std::string cwd = {}) {
    if (cwd.empty()) cwd = home;
    std::string command = "cd '" + cwd + "' && NUV_HOME='" + home + "' '" + buildDir() + "/" +
                          program + "' " + args + " </dev/null";
    HostRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class RealBinaryStartup : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(buildDir() + "/nuvn") || !fs::exists(buildDir() + "/nuvr"))
            GTEST_SKIP() << "program binaries not built";
        std::string pattern = (fs::temp_directory_path() / "nuv-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!home_.empty()) fs::remove_all(home_, ec);
    }
    std::string home_;
};

TEST_F(RealBinaryStartup, SyntaxTextsOnStandardOutput) {
    HostRun nuvn = runBinary("nuvn", home_, "'/?'");
    EXPECT_EQ(nuvn.exitCode, 0);
    EXPECT_EQ(nuvn.output, SyntaxText(NonResidentProfile()));
    HostRun nuvnHelp = runBinary("nuvn", home_, "smith/h");
    EXPECT_EQ(nuvnHelp.output, SyntaxText(NonResidentProfile()));
    HostRun nuvr = runBinary("nuvr", home_, "'/?'");
    EXPECT_EQ(nuvr.exitCode, 0);
    EXPECT_EQ(nuvr.output, SyntaxText(ResidentProfile()));
}

TEST_F(RealBinaryStartup, MissingConfigurationMessages) {
    HostRun nuvn = runBinary("nuvn", home_, "smith /b");
    EXPECT_EQ(nuvn.exitCode, 0);
    EXPECT_EQ(nuvn.output, "Configuration File NUV.CNF Not Found\r\n");
    HostRun nuvr = runBinary("nuvr", home_, "");
    EXPECT_EQ(nuvr.exitCode, 0);
    EXPECT_EQ(nuvr.output, "Config File NUV.CNF Not Found\r\n");
}

TEST_F(RealBinaryStartup, ConfigurationIsFoundInNuvHomeNotTheCurrentDirectory) {
    std::string elsewhere = home_ + "/elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere + "/NUV.CNF", std::ios::binary) << std::string(89, '\0');
    HostRun nuvn = runBinary("nuvn", home_, "", elsewhere);
    EXPECT_EQ(nuvn.output, "Configuration File NUV.CNF Not Found\r\n");
}

}  // namespace
}  // namespace nuv
