/*
 * Runs the real programs for tests. Shell commands go through popen, which gives back their
 * standard output, and a terminal session is driven entirely by such commands: its calls are
 * turned into tmux command lines that share one socket name, so they reach the same server. What
 * the program shows is read back as text by capturing the pane. Programs in the pane run at their
 * own pace, so a test waits for text or for a steady screen before it looks.
 */
#include "support/real_binary.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace nuvtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string buildDir() {
    if (const char* dir = std::getenv("NUV_BUILD_DIR"); dir && *dir) return dir;
    // An empty variable counts as unset. The link names the running executable itself, so the
    // working directory does not matter.
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

std::string sourceDir() {
    if (const char* dir = std::getenv("NUV_SOURCE_DIR"); dir && *dir) return dir;
    return NUV_DEFAULT_SOURCE_DIR;
}

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    // Read up to end of file before pclose, or a command with much output could block or be cut
    // off. Appending by count keeps NUL bytes.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        result.output.append(buffer, n);
    }
    int status = ::pclose(pipe);
    // A command that ends with "exit 3" gives 3; one ended by a signal, or a failed pclose, gives
    // -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellOutput(const std::string& command) {
    return runCommand(command).output;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts and a zero timeout still tests once.
    return condition();
}

std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ScratchHome::ScratchHome() {
    std::string pattern = (fs::temp_directory_path() / "nuv-home-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself. If it fails, path_ stays empty and the
    // destructor removes nothing.
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

ScratchHome::~ScratchHome() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

void ScratchHome::write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
}

namespace {
// Together with the process id this gives each session in a test run its own socket name.
int sessionCounter = 0;
}

TmuxSession::TmuxSession(const std::string& command, int columns, int rows)
    : socket_("nuv-test-" + std::to_string(getpid()) + "-" + std::to_string(sessionCounter++)) {
    // The sleep holds the pane open for a minute after the command ends, so its last screen can
    // still be captured.
    shellOutput(tmux("new-session -d -s nuv -x " + std::to_string(columns) + " -y " +
                     std::to_string(rows) + " " + shellQuoted(command + "; sleep 60")));
}

TmuxSession::~TmuxSession() {
    shellOutput(tmux("kill-server") + " 2>/dev/null");
}

bool TmuxSession::available() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

std::string TmuxSession::tmux(const std::string& arguments) const {
    // The empty configuration keeps the user's own tmux settings out of the tests.
    return "tmux -L " + socket_ + " -f /dev/null " + arguments;
}

std::string TmuxSession::screen() const {
    return shellOutput(tmux("capture-pane -p -t nuv") + " 2>/dev/null");
}

std::string TmuxSession::styledScreen() const {
    return shellOutput(tmux("capture-pane -e -p -t nuv") + " 2>/dev/null");
}

std::string TmuxSession::row(int row) const {
    std::istringstream lines(screen());
    std::string line;
    for (int i = 1; std::getline(lines, line); ++i) {
        if (i == row) return line;
    }
    return {};
}

bool TmuxSession::waitForText(const std::string& text, std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return screen().find(text) != std::string::npos; }, timeout);
}

void TmuxSession::settle() const {
    std::string last = screen();
    // Two equal captures 60 ms apart count as steady. A screen that keeps changing is given up on
    // after 50 rounds, about three seconds.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(60ms);
        std::string now = screen();
        if (now == last) return;
        last = now;
    }
}

void TmuxSession::paste(const std::string& path) const {
    // The paste depends on the load, so a file that cannot be read does not paste an older buffer.
    shellOutput(tmux("load-buffer " + shellQuoted(path)) + " && " + tmux("paste-buffer -p -t nuv"));
}

void TmuxSession::keys(const std::string& keys) const {
    // Left unquoted, so that several key names separated by blanks reach tmux as separate
    // arguments; the caller quotes what the shell would interpret.
    shellOutput(tmux("send-keys -t nuv " + keys));
}

void TmuxSession::resize(int columns, int rows) const {
    shellOutput(
        tmux("resize-window -t nuv -x " + std::to_string(columns) + " -y " + std::to_string(rows)));
}

bool TmuxSession::alternateScreen() const {
    // The output ends in a newline, hence a test of its start and not of equality.
    return format("#{alternate_on}").rfind("1", 0) == 0;
}

std::string TmuxSession::format(const std::string& format) const {
    return shellOutput(tmux("display-message -p -t nuv " + shellQuoted(format)));
}

}  // namespace nuvtest
