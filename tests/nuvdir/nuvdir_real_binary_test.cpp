// The real nuvdir imports a vCard into the programs' directory, then the
// real nuvn shows the entry and dials it through a pty modem: the bytes
// sent are the number as imported.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/nuv_files.h"
#include "support/pty_modem.h"
#include "support/real_binary.h"

namespace nuvdir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nuvtest::buildDir;
using nuvtest::shellQuoted;
using nuvtest::waitUntil;

// Both programs run with NUV_HOME set to one scratch directory, so the NUV.DIR that nuvdir writes
// is the one nuvn loads. Each screen depends on the step before it, hence the ASSERTs that stop at
// the first failure.
TEST(NuvdirRealBinary, NuvnShowsAndDialsAnImportedEntry) {
    if (!fs::exists(buildDir() + "/nuvn") || !fs::exists(buildDir() + "/nuvdir"))
        GTEST_SKIP() << "nuvn or nuvdir not built";
    if (!nuvtest::TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
    nuvtest::ScratchHome home;
    nuv::Settings settings = nuvtest::ColourSetSettings();
    // Port 1 pairs with NUV_COM1 below, which carries the path of the pty.
    settings.ComPort = 1;
    home.write("NUV.CNF", nuvtest::ConfigFile(settings));
    home.write("ann.vcf",
               "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nORG:Acme Ltd\r\n"
               "TEL;TYPE=CELL:+44 20 7946 0018\r\nEND:VCARD\r\n");

    std::string quotedHome = shellQuoted(home.path());
    nuvtest::CommandResult import =
        nuvtest::runCommand("cd " + quotedHome + " && NUV_HOME=" + quotedHome + " " +
                            shellQuoted(buildDir() + "/nuvdir") + " import ann.vcf 2>&1");
    ASSERT_EQ(import.exitCode, 0) << import.output;
    // The +44 becomes 0044 and the spaces become hyphens; TYPE=CELL is shown as Mobile, followed
    // by the ORG line.
    const std::string entry =
        nuvtest::Entry("AL", "Lee, Ann", "Mobile, Acme Ltd", "0044-20-7946-0018");
    ASSERT_EQ(home.read("NUV.DIR"), nuvtest::DirectoryFile({entry}));

    nuvtest::PtyModem modem;
    ASSERT_FALSE(modem.path().empty());
    nuvtest::TmuxSession tmux("cd " + quotedHome + " && NUV_HOME=" + quotedHome +
                              " NUV_COM1=" + shellQuoted(modem.path()) +
                              " NUV_COM2= " + shellQuoted(buildDir() + "/nuvn"));
    ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
    tmux.keys("x");
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    // The current entry, row 20, from column 4: the entry as imported.
    EXPECT_NE(tmux.row(20).find(entry), std::string::npos) << tmux.screen();
    // Searches everything the modem has received so far, so a command counts even if more bytes
    // followed it.
    auto arrived = [&](const std::string& s) { return modem.text().find(s) != std::string::npos; };
    // The modem setup has to arrive before Enter is sent, so that the dial command is looked for
    // on a port already set up.
    ASSERT_TRUE(waitUntil([&] { return arrived("ATE0S0=0S11=65Q1\r"); }, 5s)) << modem.text();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitForText("Dialing  0044-20-7946-0018")) << tmux.screen();
    ASSERT_TRUE(waitUntil([&] { return arrived("ATDT0044-20-7946-0018\r"); }, 5s)) << modem.text();
    std::this_thread::sleep_for(300ms);
    // Space during the call makes nuvn hang up: ATH0 goes to the modem and the View screen comes
    // back.
    tmux.keys("Space");
    ASSERT_TRUE(waitUntil([&] { return arrived("ATH0\r"); }, 5s)) << modem.text();
    ASSERT_TRUE(tmux.waitForText("View")) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Exit to DOS")) << tmux.screen();
    tmux.keys("y");
}

}  // namespace
}  // namespace nuvdir
