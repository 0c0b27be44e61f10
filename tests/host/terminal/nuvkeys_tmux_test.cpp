/*
 * Runs the built nuvkeys program inside a tmux session, sends it keys by tmux's names and compares
 * the text on the screen. Each step waits for the text that the previous one produces, so keys are
 * not sent before the prompt is up. The tests are skipped where the binary or tmux is absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/real_binary.h"

namespace {

namespace fs = std::filesystem;
using nuvtest::TmuxSession;

// nuvkeys in a real tmux: the keys tmux sends come out as the BIOS words a
// PC gives, and the terminal is left as it was found.
class NuvkeysRealBinary : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(binary_)) GTEST_SKIP() << "no " << binary_;
        if (!TmuxSession::available()) GTEST_SKIP() << "no tmux";
    }

    std::string binary_ = nuvtest::buildDir() + "/nuvkeys";
};

TEST_F(NuvkeysRealBinary, ShowsWhatProgramsGetForTheKeysTmuxSends) {
    TmuxSession tmux("env LANG=C.UTF-8 TERM=tmux-256color " + nuvtest::shellQuoted(binary_) +
                         "; echo NUVKEYS-ENDED",
                     120, 50);
    ASSERT_TRUE(tmux.waitForText("Press keys")) << tmux.screen();
    tmux.keys("F1 Home End C-Home C-End M-r M-c M-Space Enter BSpace Tab");
    // Tab is the last key of the batch, so its line shows that the earlier keys were handled too.
    ASSERT_TRUE(tmux.waitForText("09/0Fh")) << tmux.screen();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("1B/01h")) << tmux.screen();
    std::string s = tmux.screen();
    // Each pair is character, then scan code; keys with character 00 show the negated scan code:
    // 3Bh is 59, so F1 gives -59. The last entry is Alt down, Space down, Space up, Alt up, a
    // release being the press code plus 80h.
    for (const char* expected :
         {"00/3Bh   KeyCode -59", "00/47h   KeyCode -71", "00/4Fh   KeyCode -79",
          "00/77h   KeyCode -119", "00/75h   KeyCode -117", "00/13h   KeyCode -19",
          "00/2Eh   KeyCode -46", "20/39h   KeyCode 32", "0D/1Ch   KeyCode 13",
          "08/0Eh   KeyCode 8", "scan codes 38 39 B9 B8"}) {
        EXPECT_NE(s.find(expected), std::string::npos) << expected << "\n" << s;
    }
    tmux.keys("q q");
    ASSERT_TRUE(tmux.waitForText("NUVKEYS-ENDED")) << tmux.screen();
    EXPECT_EQ(tmux.format("#{cursor_flag} #{keypad_flag} #{alternate_on}"), "1 0 0\n")
        << "cursor shown, keypad and screen back to normal";
}

}  // namespace
