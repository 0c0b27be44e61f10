#include "host/terminal/terminal_console.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "host/poll_event_loop.h"
#include "host/real_clock.h"
#include "host/terminal/fake_terminal.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "virtual/captured_output.h"

namespace pc {
namespace {

using testing::FakeTerminal;

struct HungUp {};

// A machine on the real clock and poll loop, its console on a pseudo-terminal.
struct ConsoleRig {
    explicit ConsoleRig(TerminalConsoleOptions options = {}, FakeTerminal::Answers answers = {})
        : terminal(answers), console(machine, events, session, options) {}

    FakeTerminal terminal;
    TerminalSession session{[this] {
        TerminalSessionOptions options;
        options.device = terminal.device();
        options.term = "xterm-256color";
        options.replyTimeout = 200 * kMillisecond;
        return options;
    }()};
    RealClock clock;
    PollEventLoop events{clock};
    SilentSpeaker speaker;
    CapturedOutput output;
    Machine machine{{clock, events, speaker, output}, {}};
    Bios bios{machine};
    TerminalConsole console;

    uint16_t readKey() {
        Registers r;
        r.ax = 0;
        machine.interrupt(0x16, r);
        return r.ax;
    }
};

TEST(TerminalConsole, KeysFromTheTerminalReachTheProgramAndTheScreenReachesTheTerminal) {
    ConsoleRig rig;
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
    EXPECT_GE(rig.clock.now() - start, 250 * kMillisecond);
}

// xterm with eightBitInput: Alt+c arrives as U+00E3 and is Alt+C (scan 2Eh).
TEST(TerminalConsole, EightBitMetaOfXtermIsAlt) {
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
    size_t before = rig.terminal.output().size();
    rig.terminal.resize(30, 100);
    ::raise(SIGWINCH);
    rig.terminal.type("b");
    EXPECT_EQ(rig.readKey(), 0x3062);
    for (int i = 0; i < 400 && rig.terminal.output().find('Q', before) == std::string::npos; ++i) {
        ::usleep(5000);
    }
    std::string after = rig.terminal.output().substr(before);
    EXPECT_NE(after.find("\x1b[H\x1b[2J"), std::string::npos);
    EXPECT_NE(after.find('Q'), std::string::npos) << "the screen is drawn again after the clear";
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
    FakeTerminal terminal({.keyboardProtocol = true});
    TerminalSessionOptions options;
    options.device = terminal.device();
    options.term = "xterm-256color";
    options.awaitReplies = false;
    TerminalSession session(options);
    EXPECT_EQ(session.keyboardFlags(), 0) << "nothing waited for";
    RealClock clock;
    PollEventLoop events{clock};
    SilentSpeaker speaker;
    CapturedOutput output;
    Machine machine{{clock, events, speaker, output}, {}};
    Bios bios{machine};
    TerminalConsole console{machine, events, session};
    auto pump = [&](auto done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            machine.waitForEvent(WaitReason::Key, clock.now() + 10 * kMillisecond);
        }
    };
    pump([&] { return session.keyboardFlags() == 31; });
    EXPECT_EQ(session.keyboardFlags(), 31);
    EXPECT_TRUE(terminal.waitFor("\x1b[>31u")) << "pushed once the first answer came";
    // Left Shift pressed and released alone, as the protocol reports it.
    terminal.type("\x1b[57441u\x1b[57441;1:3u");
    std::vector<uint8_t> codes;
    console.keyboard().setObserver([&](const KeyEvent&, const std::vector<uint8_t>& scanCodes) {
        codes.insert(codes.end(), scanCodes.begin(), scanCodes.end());
    });
    pump([&] { return codes.size() >= 2; });
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x2A, 0xAA}));
}

}  // namespace
}  // namespace pc
