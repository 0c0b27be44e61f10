/*
 * Runs the built nuvkeys program in a tmux server of its own, sends it named keys and checks the
 * text that appears in the pane. Every step is a shell command passed to run(), and tmux() puts
 * the per-process socket name in front, so the user's own sessions are left alone. Nothing signals
 * when the program has drawn, so waitFor() polls the pane before each further step.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A failed popen looks like a command that printed nothing, so callers see an empty string in
    // both cases.
    if (!pipe) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    ::pclose(pipe);
    return out;
}

fs::path buildDirectory() {
    if (const char* dir = std::getenv("NUV_BUILD_DIR")) return dir;
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// nuvkeys in a real tmux: the keys tmux sends come out as the BIOS words a
// PC gives, and the terminal is left as it was found.
class NuvkeysRealBinary : public ::testing::Test {
  protected:
    void SetUp() override {
        binary_ = buildDirectory() / "nuvkeys";
        if (!fs::exists(binary_)) GTEST_SKIP() << "no " << binary_;
        if (run("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
        socket_ = "nuvkeys-test-" + std::to_string(::getpid());
    }
    void TearDown() override {
        // socket_ is still empty when SetUp skipped the test, and then there is no server to stop.
        if (!socket_.empty()) run(tmux("kill-server") + " 2>/dev/null");
    }
    std::string tmux(const std::string& args) const {
        return "tmux -L " + socket_ + " -f /dev/null " + args;
    }
    std::string screen() const { return run(tmux("capture-pane -p -t keys")); }
    bool waitFor(const std::string& text) const {
        // Gives up after 300 tries with 10 ms between them, so after at least three seconds.
        for (int i = 0; i < 300; ++i) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    fs::path binary_;
    std::string socket_;
};

TEST_F(NuvkeysRealBinary, ShowsWhatProgramsGetForTheKeysTmuxSends) {
    // The sleep keeps the pane alive after nuvkeys ends; without it the session would close before
    // the last text and the terminal flags could be read.
    run(tmux("new-session -d -s keys -x 120 -y 50 \"env LANG=C.UTF-8 TERM=tmux-256color " +
             binary_.string() + "; echo NUVKEYS-ENDED; sleep 30\""));
    ASSERT_TRUE(waitFor("Press keys")) << screen();
    run(tmux("send-keys -t keys F1 Home End C-Home C-End M-r M-c M-Space Enter BSpace Tab"));
    // Tab is the last key sent, so once its word shows, the earlier ones have been handled.
    ASSERT_TRUE(waitFor("09/0Fh")) << screen();
    run(tmux("send-keys -t keys Escape"));
    ASSERT_TRUE(waitFor("1B/01h")) << screen();
    std::string s = screen();
    // A word with a zero character byte gives the negated scan code, as 3Bh gives -59; otherwise
    // the character itself, as 20h gives 32.
    for (const char* expected :
         {"00/3Bh   KeyCode -59", "00/47h   KeyCode -71", "00/4Fh   KeyCode -79",
          "00/77h   KeyCode -119", "00/75h   KeyCode -117", "00/13h   KeyCode -19",
          "00/2Eh   KeyCode -46", "20/39h   KeyCode 32", "0D/1Ch   KeyCode 13",
          "08/0Eh   KeyCode 8", "scan codes 38 39 B9 B8"}) {
        EXPECT_NE(s.find(expected), std::string::npos) << expected << "\n" << s;
    }
    run(tmux("send-keys -t keys q q"));
    ASSERT_TRUE(waitFor("NUVKEYS-ENDED")) << screen();
    std::string mode =
        run(tmux("display-message -p -t keys '#{cursor_flag} #{keypad_flag} #{alternate_on}'"));
    EXPECT_EQ(mode, "1 0 0\n") << "cursor shown, keypad and screen back to normal";
}

}  // namespace
