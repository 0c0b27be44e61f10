// cmake --install into a temporary prefix, and the installed copy as a user
// without any rights on it would run it: the programs keep that user's
// files in ${XDG_CONFIG_HOME}/nuv, never beside themselves.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/real_binary.h"

namespace {

namespace fs = std::filesystem;
using nuvtest::runCommand;
using nuvtest::shellQuoted;
using nuvtest::TmuxSession;

const char* const kPrograms[] = {"nuvn", "nuvr", "nuvc", "nuvkeys"};

class InstalledCopyRealBinary : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(nuvtest::buildDir() + "/cmake_install.cmake")) {
            GTEST_SKIP() << "no build tree to install from";
        }
        prefix_ = scratch_.path() + "/prefix";
        nuvtest::CommandResult install =
            runCommand("cmake --install " + shellQuoted(nuvtest::buildDir()) + " --prefix " +
                       shellQuoted(prefix_) + " 2>&1");
        ASSERT_EQ(install.exitCode, 0) << install.output;
    }
    nuvtest::ScratchHome scratch_;
    std::string prefix_;
};

TEST_F(InstalledCopyRealBinary, ProgramsManPagesAndSamples) {
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        fs::path binary = prefix_ + "/bin/" + program;
        EXPECT_EQ(::access(binary.c_str(), X_OK), 0);
        EXPECT_TRUE(fs::exists(prefix_ + "/share/man/man1/" + program + ".1"));
    }
    // Whatever else lands in bin has its page too.
    for (const auto& entry : fs::directory_iterator(prefix_ + "/bin")) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(fs::exists(prefix_ + "/share/man/man1/" + name + ".1")) << name;
    }
    EXPECT_TRUE(fs::exists(prefix_ + "/share/man/man5/nuv.5"));
    EXPECT_TRUE(fs::exists(prefix_ + "/share/nuv/NUV.CNF"));
    EXPECT_TRUE(fs::exists(prefix_ + "/share/nuv/NUV.DIR"));
    if (runCommand("man --version >/dev/null 2>&1").exitCode == 0) {
        std::string page = nuvtest::shellOutput(
            "MANWIDTH=80 man -M " + shellQuoted(prefix_ + "/share/man") + " 5 nuv 2>&1");
        EXPECT_NE(page.find("PROGRAM DIRECTORY"), std::string::npos) << page;
    }
}

// A user made for the test, removed with its files at the end.
class TestUser {
  public:
    TestUser(const std::string& name, const std::string& home) : name_(name) {
        made_ = runCommand("useradd -M -N -d " + shellQuoted(home) + " -s /bin/sh " +
                           shellQuoted(name) + " 2>&1")
                    .exitCode == 0;
        if (made_) {
            fs::create_directories(home);
            runCommand("chown " + shellQuoted(name) + " " + shellQuoted(home));
        }
    }
    ~TestUser() {
        if (made_) runCommand("userdel " + shellQuoted(name_) + " 2>/dev/null");
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;
    bool made() const { return made_; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    bool made_ = false;
};

TEST_F(InstalledCopyRealBinary, AnotherUserGetsAProgramDirectoryOfItsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a user needs root";
    if (runCommand("command -v useradd && command -v runuser").exitCode != 0) {
        GTEST_SKIP() << "useradd or runuser missing";
    }
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
    ::chmod(scratch_.path().c_str(), 0755);
    const std::string home = scratch_.path() + "/home";
    const std::string config = home + "/settings";
    TestUser user("nuvt" + std::to_string(::getpid() % 100000), home);
    ASSERT_TRUE(user.made());

    // The user's environment only; the programs found on PATH.
    const char* asan = std::getenv("ASAN_OPTIONS");
    auto asUser = [&](const std::string& command) {
        return "runuser -u " + user.name() + " -- env -i HOME=" + shellQuoted(home) +
               " XDG_CONFIG_HOME=" + shellQuoted(config) +
               " PATH=" + shellQuoted(prefix_ + "/bin:/usr/bin:/bin") +
               " TERM=\"$TERM\" LANG=C.UTF-8" +
               " NUV_COM1= NUV_COM2= ASAN_OPTIONS=" + shellQuoted(asan ? asan : "") + " " + command;
    };

    // A dialer before nuvc ran: the system's message, then where it looked.
    nuvtest::CommandResult first = runCommand("cd / && " + asUser("nuvn") + " </dev/null 2>" +
                                              shellQuoted(scratch_.path() + "/stderr.txt"));
    EXPECT_EQ(first.output, "Configuration File NUV.CNF Not Found\r\n");
    EXPECT_EQ(nuvtest::readHostFile(scratch_.path() + "/stderr.txt"),
              "nuvn: no NUV.CNF in " + config + "/nuv/; nuvc creates it there\n");
    EXPECT_FALSE(fs::exists(config + "/nuv")) << "a dialer makes no directory";

    // nuvc without a terminal writes nothing and leaves no directory behind.
    runCommand("cd / && setsid " + asUser("nuvc") + " </dev/null >/dev/null 2>&1");
    EXPECT_FALSE(fs::exists(config + "/nuv"));

    // nuvc, in a terminal: its form is left with Esc, which writes NUV.CNF.
    {
        TmuxSession tmux("cd / && " + asUser("nuvc") + "; echo EXIT=$?");
        ASSERT_TRUE(tmux.waitForText("Esc:Exit")) << tmux.screen();
        tmux.keys("Escape");
        ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.screen();
    }
    ASSERT_TRUE(fs::exists(config + "/nuv/NUV.CNF"));
    EXPECT_EQ(fs::file_size(config + "/nuv/NUV.CNF"), 89u);
    struct stat status {};
    ASSERT_EQ(::stat((config + "/nuv").c_str(), &status), 0);
    EXPECT_NE(status.st_uid, 0u) << "the user's own directory";
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "made by nuvc, private to the user";

    // The dialer now finds it, and the call log and directory go there too.
    TmuxSession tmux("cd / && " + asUser("nuvn") + "; echo EXIT=$?");
    ASSERT_TRUE(tmux.waitForText("Press Any Key ...")) << tmux.screen();
    tmux.keys("Down");
    ASSERT_TRUE(tmux.waitForText("F1:Hlp")) << tmux.screen();
    tmux.keys("F6");
    // The dialer drops keys typed ahead of its next read: F10 is sent again
    // until it is read after the log was switched on.
    bool ended = false;
    for (int attempt = 0; attempt < 10 && !ended; ++attempt) {
        tmux.keys("F10");
        ended = tmux.waitForText("EXIT=0", std::chrono::seconds(2));
    }
    ASSERT_TRUE(ended) << tmux.screen();
    EXPECT_TRUE(fs::exists(config + "/nuv/NUV.LOG")) << tmux.screen();
    for (const auto& entry : fs::directory_iterator(prefix_ + "/bin")) {
        std::string name = entry.path().filename().string();
        EXPECT_NE(name.find("nuv"), std::string::npos) << "nothing but the programs: " << name;
    }
}

}  // namespace
