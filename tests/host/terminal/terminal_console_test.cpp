/*
 * Runs a machine whose console talks to a pseudo-terminal, with FakeTerminal on the far side.
 * Typed bytes travel through the session and the console to the BIOS keyboard service, where
 * readKey() collects them; words poked into text memory at B800 travel the other way and turn up
 * as escape sequences in the fake terminal's output. The test thread drives the machine by calling
 * readKey() or waitForEvent(), while a second thread collects output, so checks on output have to
 * wait for it.
 */
#include "host/terminal/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "host/poll_event_loop.h"
#include "host/real_clock.h"
#include "host/terminal/fake_terminal.h"
#include "pc/bios/bios.h"
#include "pc/dos/program.h"
#include "pc/machine.h"
#include "virtual/captured_output.h"

namespace pc {
namespace {

using testing::FakeTerminal;

// Thrown by the hangup handler to get out of a blocked readKey(); a type of its own can't be
// confused with another exception.
struct HungUp {};

// A machine on the real clock and poll loop, its console on a pseudo-terminal.
struct ConsoleRig {
    explicit ConsoleRig(TerminalConsoleOptions options = {}, FakeTerminal::Answers answers = {},
                        bool awaitReplies = true)
        : awaitReplies(awaitReplies),
          terminal(answers),
          console(machine, events, session, options) {}

    // Members are built in this order: the session's initialiser reads awaitReplies and the
    // terminal's device name, and the console needs the machine, events and session. Destruction
    // runs backwards, so the console goes first and the pseudo-terminal outlives the session.
    bool awaitReplies;
    FakeTerminal terminal;
    TerminalSession session{[this] {
        TerminalSessionOptions options;
        options.device = terminal.device();
        options.term = "xterm-256color";
        options.replyTimeout = 200 * kMillisecond;
        options.awaitReplies = awaitReplies;
        return options;
    }()};
    RealClock clock;
    PollEventLoop events{clock};
    SilentSpeaker speaker;
    CapturedOutput output;
    Machine machine{{clock, events, speaker, output}, {}};
    Bios bios{machine};
    TerminalConsole console;

    // Function 0 of interrupt 16h waits for a key and returns the scan code in the high byte and
    // the character in the low byte: 0x011B is Esc, scan code 1, character 1B.
    uint16_t readKey() {
        Registers r;
        r.ax = 0;
        machine.interrupt(0x16, r);
        return r.ax;
    }
};

TEST(TerminalConsole, KeysFromTheTerminalReachTheProgramAndTheScreenReachesTheTerminal) {
    ConsoleRig rig;
    // A screen word is attribute, then character. Attribute 1F is bright white (F) on blue (1),
    // which reaches the terminal as 97;44.
    rig.machine.poke16({0xB800, 0}, 0x1F00 | 'Z');
    rig.terminal.type("\x1bOP");
    EXPECT_EQ(rig.readKey(), 0x3B00);
    EXPECT_TRUE(rig.terminal.waitFor("\x1b[97;44mZ"));
    rig.terminal.type("\x1b");
    Nanos start = rig.clock.now();
    EXPECT_EQ(rig.readKey(), 0x011B);
    EXPECT_LT(rig.clock.now() - start, 100 * kMillisecond) << "a lone Esc takes effect at once";
}

TEST(TerminalConsole, EscDelaySetsHowLongALoneEscWaits) {
    ConsoleRig rig({.escapeTimeout = 300 * kMillisecond});
    rig.terminal.type("\x1b");
    Nanos start = rig.clock.now();
    EXPECT_EQ(rig.readKey(), 0x011B);
    // The check leaves 50 ms of slack below the 300 ms that were set.
    EXPECT_GE(rig.clock.now() - start, 250 * kMillisecond);
}

// xterm with eightBitInput: Alt+c arrives as U+00E3 and is Alt+C (scan 2Eh).
TEST(TerminalConsole, EightBitMetaOfXtermIsAlt) {
    // The answer 1 to the query of mode 1034 makes the console read the eighth bit as Alt; without
    // it the same bytes would be a letter.
    ConsoleRig rig({}, {.eightBitMeta = 1});
    rig.terminal.type("\xc3\xa3");
    EXPECT_EQ(rig.readKey(), 0x2E00);
}

TEST(TerminalConsole, ResizeRepaintsTheWholeScreen) {
    ConsoleRig rig;
    rig.machine.poke16({0xB800, 0}, 0x0700 | 'Q');
    rig.terminal.type("a");
    EXPECT_EQ(rig.readKey(), 0x1E61);
    ASSERT_TRUE(rig.terminal.waitFor("Q"));
    // Remembers where the output ended, so that the Q of the first frame is not taken for the
    // repainted one.
    size_t before = rig.terminal.output().size();
    // SIGWINCH is raised by hand after this, so the test doesn't rely on the kernel signalling a
    // process for which this may not be the controlling terminal.
    rig.terminal.resize(30, 100);
    ::raise(SIGWINCH);
    rig.terminal.type("b");
    EXPECT_EQ(rig.readKey(), 0x3062);
    // The fake terminal's thread collects output on its own schedule, so this polls for up to 400
    // times 5 ms, two seconds.
    for (int i = 0; i < 400 && rig.terminal.output().find('Q', before) == std::string::npos; ++i) {
        ::usleep(5000);
    }
    std::string after = rig.terminal.output().substr(before);
    EXPECT_NE(after.find("\x1b[H\x1b[2J"), std::string::npos);
    EXPECT_NE(after.find('Q'), std::string::npos) << "the screen is drawn again after the clear";
}

// A resize often comes with two SIGWINCH (the kernel's and the resizer's
// own): the second finds the size as it was and repaints nothing.
TEST(TerminalConsole, ANoticeOfTheSameSizeRepaintsNothing) {
    ConsoleRig rig;
    rig.machine.poke16({0xB800, 0}, 0x0700 | 'Q');
    rig.terminal.type("a");
    EXPECT_EQ(rig.readKey(), 0x1E61);
    ASSERT_TRUE(rig.terminal.waitFor("Q"));
    // Counts the erase-screen commands so far, one for each full repaint. output() returns a copy,
    // which the reference keeps alive during the search.
    auto clears = [&] {
        const std::string& out = rig.terminal.output();
        size_t count = 0;
        for (size_t at = out.find("\x1b[2J"); at != std::string::npos;
             at = out.find("\x1b[2J", at + 1))
            ++count;
        return count;
    };
    rig.terminal.resize(30, 100);
    ::raise(SIGWINCH);
    rig.terminal.type("b");
    EXPECT_EQ(rig.readKey(), 0x3062);
    for (int i = 0; i < 400 && clears() < 2; ++i) ::usleep(5000);
    size_t repainted = clears();
    ASSERT_EQ(repainted, 2u) << "the first frame and the resize clear the screen";
    ::raise(SIGWINCH);
    rig.terminal.type("c");
    EXPECT_EQ(rig.readKey(), 0x2E63);
    // Once the R has reached the terminal, a frame drawn after the second signal has been seen, so
    // a needless clear would already be in the count.
    rig.machine.poke16({0xB800, 2}, 0x0700 | 'R');
    rig.terminal.type("d");
    EXPECT_EQ(rig.readKey(), 0x2064);
    ASSERT_TRUE(rig.terminal.waitFor("R"));
    EXPECT_EQ(clears(), repainted);
}

TEST(TerminalConsole, TerminalGoingAwayIsAHangupNotABusyLoop) {
    ConsoleRig rig;
    rig.console.setHangupHandler([] { throw HungUp{}; });
    rig.terminal.hangUp();
    EXPECT_THROW(rig.readKey(), HungUp);
}

// The programs draw before the terminal has answered the start-up queries;
// the keyboard protocol is taken up when the answers come in with the keys.
TEST(TerminalConsole, KeyboardProtocolAnswersComeInWithTheKeys) {
    // The last argument keeps the session from waiting for the replies at start-up, so they arrive
    // later among the key bytes.
    ConsoleRig rig({}, {.keyboardProtocol = true}, false);
    TerminalSession& session = rig.session;
    FakeTerminal& terminal = rig.terminal;
    Machine& machine = rig.machine;
    TerminalConsole& console = rig.console;
    RealClock& clock = rig.clock;
    // Runs the machine's event wait in steps of 10 ms, at most 200 of them, until the condition
    // holds; the checks after it catch a timeout.
    auto pump = [&](auto done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            machine.waitForEvent(WaitReason::Key, clock.now() + 10 * kMillisecond);
        }
    };
    // The fake terminal answers the first protocol query with 0 and later ones with 31, so
    // reaching 31 takes a second query and its answer.
    pump([&] { return session.keyboardFlags() == 31; });
    EXPECT_EQ(session.keyboardFlags(), 31);
    EXPECT_TRUE(terminal.waitFor("\x1b[>31u")) << "pushed once the first answer came";
    // Left Shift pressed and released alone, as the protocol reports it.
    terminal.type("\x1b[57441u\x1b[57441;1:3u");
    std::vector<uint8_t> codes;
    // Setting the observer after the bytes were typed loses nothing, because the console handles
    // them only in the pump below.
    console.keyboard().setObserver([&](const KeyEvent&, const std::vector<uint8_t>& scanCodes) {
        codes.insert(codes.end(), scanCodes.begin(), scanCodes.end());
    });
    pump([&] { return codes.size() >= 2; });
    // 2A is the press of left Shift, and the release is the same code plus 80h: AA.
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x2A, 0xAA}));
}

TEST(TerminalConsole, TerminalGoingAwayEndsTheProgramEvenWithHangupIgnored) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Forks before any rig exists, so the child starts without a reader thread and builds its own
    // rig.
    pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGHUP, SIG_IGN);  // as nohup starts it
        ConsoleRig rig;
        // Tells the parent that the rig is up, so its time limit below doesn't include the set-up.
        [[maybe_unused]] ssize_t n = ::write(pipeFds[1], "R", 1);
        rig.terminal.hangUp();
        try {
            // Has to leave by the exception; a normal return would end the child with 99, which
            // the parent's check refuses.
            rig.readKey();
        } catch (const ProgramTerminated& end) {
            ::_exit(end.exitCode);
        }
        ::_exit(99);
    }
    char ready = 0;
    ASSERT_EQ(::read(pipeFds[0], &ready, 1), 1);
    int status = 0;
    pid_t ended = 0;
    // Waits up to 500 times 10 ms, five seconds. A child still running is then killed, so the test
    // fails instead of hanging.
    for (int i = 0; i < 500 && ended == 0; ++i) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0) ::usleep(10000);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ASSERT_EQ(ended, child) << "still running after the terminal went away";
    ASSERT_TRUE(WIFEXITED(status));
    // Follows the shell's convention for death by a signal: 128 plus the signal number, 129 for
    // SIGHUP.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
}

// Far more type-ahead than a program takes: the console stops reading the
// terminal while the program has enough keys waiting, so the rest stays in
// the kernel (the writer is held up) and nothing is lost or piles up here.
TEST(TerminalConsole, TypeAheadIsBoundedAndNothingIsLost) {
    ConsoleRig rig;
    constexpr size_t kTotal = 10u << 20;
    std::atomic<size_t> written{0};
    std::atomic<bool> stop{false};
    // Non-blocking, so that the writer can be told to stop while the pty is full.
    int fd = rig.terminal.master();
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::thread writer([&] {
        std::string block(4096, 0);
        size_t at = 0;
        while (!stop && at < kTotal) {
            // Letters follow the position in the whole stream and not in the block. As 4096 leaves
            // 14 when divided by 26, the second block starts with o and the cycle runs on
            // unbroken.
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>('a' + (at + i) % 26);
            size_t off = 0;
            while (!stop && off < block.size()) {
                pollfd p{fd, POLLOUT, 0};
                // The 10 ms limit lets the writer notice stop even while the pseudo-terminal stays
                // full.
                if (::poll(&p, 1, 10) <= 0) continue;
                ssize_t n = ::write(fd, block.data() + off, block.size() - off);
                if (n > 0) off += static_cast<size_t>(n);
            }
            at += off;
            written = at;
        }
    });
    size_t mostQueued = 0;
    // 3000 keys: more than the bound holds, in order, none lost.
    bool inOrder = true;
    for (size_t i = 0; i < 3000; ++i) {
        uint16_t key = rig.readKey();
        // Key i must be the letter at i modulo 26, so a lost, doubled or swapped key shows up
        // here.
        if ((key & 0xFF) != 'a' + i % 26) inOrder = false;
        mostQueued = std::max(mostQueued, rig.machine.keyboard().queued());
    }
    // Taken before the writer is stopped, and counted in whole blocks that were fully written.
    size_t sent = written;
    stop = true;
    writer.join();
    ::fcntl(fd, F_SETFL, flags);
    EXPECT_TRUE(inOrder);
    EXPECT_LT(sent, kTotal / 4) << "the terminal is read only as fast as keys are taken";
    // The queue may pass the limit by up to 4 times 4096, 16384 keys, but must not grow with what
    // the writer has to offer.
    EXPECT_LE(mostQueued, TerminalKeyboard::kTypeAheadLimit + 4 * 4096);
}

}  // namespace
}  // namespace pc
