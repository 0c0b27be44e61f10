#pragma once

// Helpers for tests that run the real programs: where the binaries are, a
// private tmux server to run them in at a fixed size, a scratch home.
//
//   nuvtest::ScratchHome home;                       // a temporary NUV_HOME
//   nuvtest::TmuxSession tmux("cd '" + home.path() + "' && ...");
//   ASSERT_TRUE(tmux.waitForText("Press Any Key")) << tmux.screen();
//   tmux.keys("x");                                  // tmux send-keys syntax

#include <chrono>
#include <functional>
#include <string>

namespace nuvtest {

// The build directory holding nuvn, nuvr and nuvc (NUV_BUILD_DIR, else the
// directory of the running test binary).
std::string buildDir();
// The source tree (NUV_SOURCE_DIR, else the one the tests were built from).
std::string sourceDir();
// A shell command's standard output and exit status.
struct CommandResult {
    std::string output;  // standard output
    int exitCode = -1;   // -1 when the command did not exit normally
};
CommandResult runCommand(const std::string& command);
// The standard output of a shell command.
std::string shellOutput(const std::string& command);
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
std::string readHostFile(const std::string& path);
// Single-quotes text for sh.
std::string shellQuoted(const std::string& text);

// A temporary directory, removed at the end.
class ScratchHome {
  public:
    ScratchHome();
    ~ScratchHome();
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const { return readHostFile(path_ + "/" + name); }

  private:
    std::string path_;
};

// A tmux server of its own with one window of the given size running a
// shell command; the pane stays after the command ends.
class TmuxSession {
  public:
    explicit TmuxSession(const std::string& command, int columns = 80, int rows = 25);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    static bool available();
    std::string screen() const;
    // The screen with its colours and attributes as SGR sequences (tmux's -e).
    std::string styledScreen() const;
    std::string row(int row) const;  // 1-based
    bool waitForText(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until the screen has stopped changing for a moment.
    void settle() const;
    void keys(const std::string& keys) const;
    // Pastes a file's bytes into the pane as a terminal pastes: bracketed
    // when the program in it has asked for that.
    void paste(const std::string& path) const;
    // Gives the window a new size, as a user dragging its corner would.
    void resize(int columns, int rows) const;
    // Whether the pane shows the alternate screen.
    bool alternateScreen() const;
    // tmux's format expanded for the pane, e.g. "#{cursor_flag}", with its newline.
    std::string format(const std::string& format) const;

  private:
    std::string tmux(const std::string& arguments) const;
    std::string socket_;
};

}  // namespace nuvtest
