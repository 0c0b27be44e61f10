/*
 * Starts the built program binaries through the shell and checks what they answer before a window
 * can open: syntax texts, help, version and where NUV.CNF is looked for. The fixture gives each
 * test a scratch home; runBinary points NUV_HOME at it, returns standard output and exit code, and
 * sends standard error to a file that standardError() reads back. The last test needs no binary
 * and checks directly which host paths DOS names can reach.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "dialer/dialer_profile.h"
#include "dialer/startup.h"
#include "programs/common/host_program.h"
#include "support/nuv_files.h"
#include "support/real_binary.h"

namespace nuv {
namespace {

namespace fs = std::filesystem;

using nuvtest::buildDir;
using nuvtest::CommandResult;
using nuvtest::shellQuoted;

class RealBinaryStartup : public testing::Test {
  protected:
    // Skips when nuvn or nuvr is not built. The other two programs are not required here, so a
    // test that uses them has to check for them itself.
    void SetUp() override {
        if (!fs::exists(buildDir() + "/nuvn") || !fs::exists(buildDir() + "/nuvr"))
            GTEST_SKIP() << "program binaries not built";
        // With an empty path the commands would run elsewhere and standard error would go to
        // /stderr.txt in the root directory.
        ASSERT_FALSE(home_.path().empty());
    }
    // Runs a program binary with NUV_HOME pointing at the scratch home, from
    // inside `cwd` (the home when empty).
    CommandResult runBinary(const std::string& program, const std::string& args,
                            std::string cwd = {}) const {
        if (cwd.empty()) cwd = home_.path();
        // The args are passed unquoted so that the shell splits them into words, which means a
        // caller must quote special characters itself. Input comes from /dev/null, so no program
        // can wait for a key on it.
        return nuvtest::runCommand("cd " + shellQuoted(cwd) +
                                   " && NUV_HOME=" + shellQuoted(home_.path()) + " " +
                                   shellQuoted(buildDir() + "/" + program) + " " + args +
                                   " </dev/null 2>" + shellQuoted(home_.path() + "/stderr.txt"));
    }
    // Holds the messages of the latest run only, since each run overwrites the file; read it
    // before starting the next program.
    std::string standardError() const { return home_.read("stderr.txt"); }
    nuvtest::ScratchHome home_;
};

TEST_F(RealBinaryStartup, SyntaxTextsOnStandardOutput) {
    // Quoted because the shell would otherwise take /? as a pattern for one-character names in the
    // root directory.
    CommandResult nuvn = runBinary("nuvn", "'/?'");
    EXPECT_EQ(nuvn.exitCode, 0);
    EXPECT_EQ(nuvn.output, SyntaxText(NonResidentProfile()));
    // An option counts even when it follows the file name without a blank.
    CommandResult nuvnHelp = runBinary("nuvn", "smith/h");
    EXPECT_EQ(nuvnHelp.output, SyntaxText(NonResidentProfile()));
    CommandResult nuvr = runBinary("nuvr", "'/?'");
    EXPECT_EQ(nuvr.exitCode, 0);
    EXPECT_EQ(nuvr.output, SyntaxText(ResidentProfile()));
}

TEST_F(RealBinaryStartup, MissingConfigurationMessages) {
    CommandResult nuvn = runBinary("nuvn", "smith /b");
    EXPECT_EQ(nuvn.exitCode, 0);
    // A missing configuration still exits with 0. The message on standard output ends lines the
    // DOS way with \r\n, while the hint on standard error uses a plain \n.
    EXPECT_EQ(nuvn.output, "Configuration File NUV.CNF Not Found\r\n");
    // Standard error says where the program looked and what makes the file.
    EXPECT_EQ(standardError(),
              "nuvn: no NUV.CNF in " + home_.path() + "/; nuvc creates it there (NUV_HOME)\n");
    CommandResult nuvr = runBinary("nuvr", "");
    EXPECT_EQ(nuvr.exitCode, 0);
    // The resident program has its own, shorter wording.
    EXPECT_EQ(nuvr.output, "Config File NUV.CNF Not Found\r\n");
    EXPECT_NE(standardError().find("nuvr: no NUV.CNF in " + home_.path() + "/;"), std::string::npos)
        << standardError();
}

// --help and --version as GNU programs answer them, before anything else;
// the DOS-style options are untouched.
TEST_F(RealBinaryStartup, HelpAndVersionOnEveryProgram) {
    for (const char* program : {"nuvn", "nuvr", "nuvc", "nuvkeys"}) {
        SCOPED_TRACE(program);
        // nuvc and nuvkeys may be missing from the build, as SetUp looks only for nuvn and nuvr.
        if (!fs::exists(buildDir() + "/" + program)) continue;
        CommandResult help = runBinary(program, "smith --help");
        EXPECT_EQ(help.exitCode, 0);
        // rfind with start position 0 can match only at the beginning, so this checks that the
        // output starts with the usage line.
        EXPECT_EQ(help.output.rfind("Usage: " + std::string(program), 0), 0u) << help.output;
        EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
        EXPECT_EQ(standardError(), "");
        CommandResult version = runBinary(program, "--version");
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.output, std::string(program) + " (NUV) 1.10\n");
    }
    std::string nuvnHelp = runBinary("nuvn", "--help").output;
    for (std::string_view line : NonResidentProfile().syntaxLines) {
        EXPECT_NE(nuvnHelp.find(std::string(line) + "\n"), std::string::npos) << line;
    }
    std::string nuvrHelp = runBinary("nuvr", "--help").output;
    EXPECT_NE(nuvrHelp.find("  /u  unload NUVr from memory\n"), std::string::npos) << nuvrHelp;
    // The option lines are shared with the /? text, but here they end in a bare \n.
    EXPECT_EQ(nuvnHelp.find('\r'), std::string::npos);
}

TEST_F(RealBinaryStartup, ConfigurationIsFoundInNuvHomeNotTheCurrentDirectory) {
    std::string elsewhere = home_.path() + "/elsewhere";
    fs::create_directories(elsewhere);
    // A decoy in the current directory: if the program looked there, the message below would not
    // appear.
    home_.write("elsewhere/NUV.CNF", std::string(89, '\0'));
    CommandResult nuvn = runBinary("nuvn", "", elsewhere);
    EXPECT_EQ(nuvn.output, "Configuration File NUV.CNF Not Found\r\n");
}

// A program directory whose host name DOS names cannot spell is reached on
// a drive of its own: NUV.CNF is found there, by nuvn and by nuvr alike.
TEST_F(RealBinaryStartup, ConfigurationIsFoundInADirectoryWithCharactersDosNamesLack) {
    // These are C++ escapes: the third name contains a real tab and the last a single backslash,
    // which DOS would read as a path separator.
    for (const char* folder : {"c++ [x]", "a,b;c=d", "tab\there", "back\\slash"}) {
        std::string odd = home_.path() + "/" + folder;
        fs::create_directories(odd);
        std::ofstream(odd + "/NUV.CNF", std::ios::binary)
            << nuvtest::ConfigFile(nuvtest::ColourSetSettings());
        // runBinary is not used because NUV_HOME has to be the odd directory here. setsid starts
        // the program in a session without a controlling terminal, so the complaint about a
        // terminal shows that it got past reading NUV.CNF.
        for (const char* program : {"nuvn", "nuvr"}) {
            SCOPED_TRACE(std::string(program) + " in " + folder);
            CommandResult run = nuvtest::runCommand(
                "cd " + shellQuoted(home_.path()) + " && NUV_HOME=" + shellQuoted(odd) +
                " setsid " + shellQuoted(buildDir() + "/" + program) + " </dev/null 2>" +
                shellQuoted(home_.path() + "/stderr.txt"));
            EXPECT_EQ(run.output.find("Not Found"), std::string::npos) << run.output;
            EXPECT_NE(standardError().find("needs a terminal"), std::string::npos)
                << standardError();
        }
    }
}

TEST(ProgramDrive, OnlyHostPathsDosNamesCannotSpellGetADriveOfTheirOwn) {
    // Long names, blanks and a leading dot are no obstacle; the characters in the list below are.
    EXPECT_TRUE(pc::dosNamesCanReach("/home/user/.config/nuv"));
    EXPECT_TRUE(pc::dosNamesCanReach("/opt/Long Folder Name/nuv"));
    for (const char* odd :
         {"/x/c++", "/x/a,b", "/x/a;b", "/x/a=b", "/x/[x]", "/x/\"q\"", "/x/a\tb", "/x/a\\b"}) {
        EXPECT_FALSE(pc::dosNamesCanReach(odd)) << odd;
    }
}

}  // namespace
}  // namespace nuv
