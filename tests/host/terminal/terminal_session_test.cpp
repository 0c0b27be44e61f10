/*
 * Runs a TerminalSession on a FakeTerminal, which plays the other end: it types, answers queries
 * as set up, and keeps the output and the line mode for the test to look at. A session takes the
 * terminal when it is constructed and gives it back when destroyed, so inner blocks mark its
 * lifetime. Where a signal ends or stops the process, a forked child holds the session, while the
 * parent reads the child's wait status and then examines the same terminal.
 */
#include "host/terminal/terminal_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <exception>

#include "host/terminal/fake_terminal.h"

namespace pc {
namespace {

using testing::FakeTerminal;

TerminalSessionOptions optionsFor(const FakeTerminal& terminal) {
    TerminalSessionOptions options;
    options.device = terminal.device();
    options.term = "xterm-256color";
    // Bounds the wait for answers, as some of the fake terminals here give none.
    options.replyTimeout = 200 * kMillisecond;
    return options;
}

// All three bits have to be clear: no line editing, no echo, and no signals made from keys.
bool rawMode(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

// Compares the local, input and output flags only, not the control characters or speeds.
bool sameMode(const termios& a, const termios& b) {
    return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag;
}

TEST(TerminalSession, TakesTheTerminalAndGivesItBackAsItWas) {
    FakeTerminal terminal;
    {
        TerminalSession session(optionsFor(terminal));
        EXPECT_TRUE(rawMode(terminal.currentMode()));
        // This terminal does not answer for the keyboard protocol, so no flags are in force and
        // none may be pushed.
        EXPECT_EQ(session.keyboardFlags(), 0);
        EXPECT_EQ(session.size(), (TerminalSize{25, 80}));
        std::string start = terminal.output();
        EXPECT_NE(start.find("\x1b[?1049h"), std::string::npos) << "alternate screen";
        EXPECT_NE(start.find("\x1b[?2004h"), std::string::npos) << "bracketed paste";
        EXPECT_EQ(start.find("\x1b[>"), std::string::npos) << "no keyboard protocol asked for";
    }
    // Waits for the sequence that leaves the alternate screen before the rest of the output is
    // searched.
    EXPECT_TRUE(terminal.waitFor("\x1b[?1049l"));
    EXPECT_TRUE(sameMode(terminal.currentMode(), terminal.originalMode()));
    std::string all = terminal.output();
    EXPECT_NE(all.find("\x1b[?2004l"), std::string::npos);
    EXPECT_NE(all.find("\x1b[?25h"), std::string::npos) << "cursor shown again";
}

TEST(TerminalSession, ProgressiveKeyboardIsPushedWhereAnsweredAndPoppedAtTheEnd) {
    FakeTerminal terminal({.keyboardProtocol = true});
    {
        TerminalSession session(optionsFor(terminal));
        EXPECT_EQ(session.keyboardFlags(), 31);
        std::string start = terminal.output();
        size_t alternate = start.find("\x1b[?1049h");
        size_t push = start.find("\x1b[>31u");
        // Has to come before the comparison: npos is the largest size_t, so a missing push would
        // count as later than the alternate screen.
        ASSERT_NE(push, std::string::npos);
        EXPECT_LT(alternate, push) << "the alternate screen has its own key stack";
    }
    EXPECT_TRUE(terminal.waitFor("\x1b[?1049l"));
    std::string all = terminal.output();
    // A missing pop is npos and fails here, as nothing is greater. The pop must go out while the
    // alternate screen, whose key stack it belongs to, is still shown.
    EXPECT_LT(all.find("\x1b[<u"), all.find("\x1b[?1049l"));
}

TEST(TerminalSession, AsksXtermWhetherAltSetsTheEighthBit) {
    // State 1 answers that the mode is set, 2 that it is reset; both are answers, and neither may
    // be left in the pending input.
    for (int state : {1, 2}) {
        FakeTerminal terminal({.eightBitMeta = state});
        TerminalSession session(optionsFor(terminal));
        EXPECT_EQ(session.eightBitMeta(), state == 1);
        EXPECT_EQ(session.takePendingInput(), "") << "the reply is not typing";
    }
    // Other terminals are not asked.
    FakeTerminal linux({.eightBitMeta = 1});
    TerminalSessionOptions options = optionsFor(linux);
    options.term = "linux";
    TerminalSession session(options);
    EXPECT_FALSE(session.eightBitMeta());
    EXPECT_EQ(linux.output().find("1034"), std::string::npos);
}

TEST(TerminalSession, KeysTypedWhileWaitingForAnswersAreKept) {
    // The typed bytes come ahead of the reply, and one key begins with an escape just as a reply
    // does, so the session has to tell the two apart.
    FakeTerminal terminal({.typedBeforeAnswer = "a\x1bOP"});
    TerminalSession session(optionsFor(terminal));
    EXPECT_EQ(session.takePendingInput(), "a\x1bOP");
}

TEST(TerminalSession, KeysTypedBeforeTheSessionBeganAreKept) {
    FakeTerminal terminal;
    // A line and the start of the next, typed while the terminal was still
    // in its line mode (which turned the Enter into a line feed).
    terminal.type("ls -l\rech");
    // In line mode the descriptor becomes readable only when a whole line is there, so this shows
    // that the Enter has been processed before the session switches modes.
    pollfd line{terminal.slave(), POLLIN, 0};
    ASSERT_EQ(::poll(&line, 1, 2000), 1);
    TerminalSessionOptions options = optionsFor(terminal);
    options.keyboardProtocol = false;
    TerminalSession session(options);
    std::string typed = session.takePendingInput();
    // The end of the line may reach the line discipline only after the switch.
    for (int i = 0; i < 100 && typed.size() < 9; ++i) {
        // Reads what came after the session's own look at the input, until all 9 bytes are there
        // (6 for the line, 3 for "ech") or 100 waits of 20 ms have passed.
        if (::poll(&line, 1, 20) == 1) {
            char buf[64];
            ssize_t n = ::read(session.fd(), buf, sizeof buf);
            if (n > 0) typed.append(buf, static_cast<size_t>(n));
        }
    }
    // The Enter is expected as a carriage return again, although line mode had made it a line
    // feed.
    EXPECT_EQ(typed, "ls -l\rech");
}

TEST(TerminalSession, ResizeIsNoticedThroughTheChangesDescriptor) {
    FakeTerminal terminal;
    TerminalSession session(optionsFor(terminal));
    terminal.resize(40, 120);
    ::raise(SIGWINCH);
    pollfd p{session.changesFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 1000), 1);
    session.takeChanges();
    // Taking the changes must empty the descriptor, or a loop that polls it would wake again at
    // once.
    EXPECT_EQ(::poll(&p, 1, 0), 0);
    EXPECT_EQ(session.size(), (TerminalSize{40, 120}));
    EXPECT_EQ(queryTerminalSize(terminal.device()), (TerminalSize{40, 120}));
    EXPECT_FALSE(queryTerminalSize("/nonexistent/tty").has_value());
}

TEST(TerminalSession, SmallTerminalGetsAMessageInstead) {
    EXPECT_FALSE(terminalTooSmallMessage({25, 80}).has_value());
    EXPECT_FALSE(terminalTooSmallMessage({24, 80}).has_value());
    EXPECT_FALSE(terminalTooSmallMessage({50, 200}).has_value());
    // Sizes are given as rows, then columns, while the message names the columns first. 24 rows
    // and 80 columns are the smallest that pass.
    auto message = terminalTooSmallMessage({23, 80});
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find("80 columns and 23 rows"), std::string::npos);
    EXPECT_NE(message->find("at least 80 columns and 24 rows"), std::string::npos);
    EXPECT_NE(message->find("start again"), std::string::npos);
    EXPECT_TRUE(terminalTooSmallMessage({30, 79}).has_value());
    // With true as second argument the message leaves out the advice to start again.
    auto running = terminalTooSmallMessage({30, 79}, true);
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->find("start again"), std::string::npos) << *running;
}

// A child process takes the terminal and is ended by a signal; the
// terminal must come back in its own mode, off the alternate screen.
class TerminalSessionSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSessionSignal, PutsTheTerminalBackOnTheWayOut) {
    int signal = GetParam();
    FakeTerminal terminal;
    pid_t child = terminal.fork();
    // The child reports through its wait status alone. It leaves by the signal or by _exit,
    // neither of which runs the session's destructor, so a restored terminal is the work of the
    // signal handling.
    if (child == 0) {
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // A shell starts a background job with SIGINT and SIGQUIT ignored,
        // and the session leaves an ignored signal ignored: the test is of
        // a signal that ends the program.
        ::signal(signal, SIG_DFL);
        TerminalSession session(optionsFor(terminal));
        // Marks in the output that the session was up; the parent checks that the alternate screen
        // is left after it.
        session.write("READY");
        ::raise(signal);
        ::_exit(99);  // the signal did not end the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must die of the signal itself, not exit normally after cleaning up, so that its
    // parent sees the true cause.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(terminal.waitFor("\x1b[?1049l"));
    std::string all = terminal.output();
    EXPECT_LT(all.find("READY"), all.find("\x1b[?1049l"));
    EXPECT_TRUE(sameMode(terminal.currentMode(), terminal.originalMode()));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSessionSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT,
                                           SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(TerminalSession, CrashAndUncaughtExceptionPutTheTerminalBack) {
    // Kind 0 is a memory fault and ends in SIGSEGV, kind 1 calls std::terminate, whose default
    // handler aborts, and ends in SIGABRT.
    for (int kind = 0; kind < 2; ++kind) {
        FakeTerminal terminal;
        pid_t child = terminal.fork();
        if (child == 0) {
            rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            TerminalSession session(optionsFor(terminal));
            if (kind == 0) {
                // A real memory fault: a store to a page that may not be written.
                void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                *static_cast<volatile int*>(page) = 1;
            } else {
                // What an exception that nobody catches ends in.
                std::terminate();
            }
            ::_exit(99);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), kind == 0 ? SIGSEGV : SIGABRT);
        EXPECT_TRUE(terminal.waitFor("\x1b[?1049l"));
        EXPECT_TRUE(sameMode(terminal.currentMode(), terminal.originalMode()));
    }
}

// Deep enough to run off the end of any stack.
volatile int recursionLimit = -1;
// Built so that the compiler cannot turn it into a loop or drop it: the frame is volatile and is
// read after the inner call returns, and the limit is volatile, so its value is not known
// beforehand. Depth counts up from 0 and does not meet -1 before the stack ends.
[[gnu::noinline]] int recurseForever(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth == recursionLimit) return 0;
    return recurseForever(depth + 1) + frame[0];
}

TEST(TerminalSession, AStackOverflowPutsTheTerminalBack) {
    FakeTerminal terminal;
    pid_t child = terminal.fork();
    if (child == 0) {
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // With 1 MiB of stack and at least 256 bytes a call, the end is reached within 4096 calls.
        rlimit smallStack{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_STACK, &smallStack);
        TerminalSession session(optionsFor(terminal));
        session.write("READY");
        recurseForever(0);
        ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // A handler cannot run on the used-up stack, so the terminal can only have been put back from
    // a different one.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(terminal.waitFor("\x1b[?1049l"));
    EXPECT_TRUE(sameMode(terminal.currentMode(), terminal.originalMode()));
}

TEST(TerminalSession, ASignalIgnoredAtTheStartStaysIgnored) {
    FakeTerminal terminal;
    pid_t child = terminal.fork();
    if (child == 0) {
        ::signal(SIGUSR1, SIG_IGN);
        // Constructed after the signal was set to be ignored, since the session has to find it
        // that way.
        TerminalSession session(optionsFor(terminal));
        ::raise(SIGUSR1);
        ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 7 shows that the child ran on past the raise.
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(TerminalSession, StopHandsTheTerminalBackAndContinueTakesItAgain) {
    FakeTerminal terminal;
    pid_t child = terminal.fork();
    if (child == 0) {
        TerminalSession session(optionsFor(terminal));
        session.write("READY");
        // pause returns after each handled signal, so it is called again to keep the session alive
        // through stop and continue.
        for (;;) ::pause();
    }
    // A failed ASSERT returns from the test early; the destructor then ends the child, which may
    // be stopped or waiting for ever. SIGKILL works in both states.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid <= 0) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{child};
    ASSERT_TRUE(terminal.waitFor("READY"));
    ::kill(child, SIGTSTP);
    int status = 0;
    pid_t stopped = 0;
    for (int i = 0; i < 400 && stopped == 0; ++i) {
        // WUNTRACED reports a stopped child as well as an ended one, and WNOHANG returns 0 while
        // there is nothing to report. The loop gives up after 400 * 5 ms, two seconds.
        stopped = ::waitpid(child, &status, WUNTRACED | WNOHANG);
        if (stopped == 0) ::usleep(5000);
    }
    ASSERT_EQ(stopped, child) << "the process did not stop";
    EXPECT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(sameMode(terminal.currentMode(), terminal.originalMode()));
    // Searching from here on skips the alternate screen sequence written when the session began.
    size_t before = terminal.output().size();
    ::kill(child, SIGCONT);
    for (int i = 0; i < 200 && terminal.output().find("\x1b[?1049h", before) == std::string::npos;
         ++i) {
        ::usleep(5000);
    }
    EXPECT_NE(terminal.output().find("\x1b[?1049h", before), std::string::npos)
        << "back on the alternate screen";
    // The mode is waited for separately, as seeing the sequence does not show that the switch to
    // raw mode is done.
    for (int i = 0; i < 100 && !rawMode(terminal.currentMode()); ++i) ::usleep(5000);
    EXPECT_TRUE(rawMode(terminal.currentMode()));
    ::kill(child, SIGTERM);
    ::waitpid(child, &status, 0);
    // The child has been waited for, so its pid may be given to another process; 0 keeps the
    // Reaper from killing that one.
    reaper.pid = 0;
    EXPECT_TRUE(sameMode(terminal.currentMode(), terminal.originalMode()));
}

}  // namespace
}  // namespace pc
