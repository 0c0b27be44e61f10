/*
 * Checks the capabilities that fromTerminfo() builds for several terminal types: plain strings,
 * callables that format a sequence from numbers, and flags. The result depends on the environment
 * as well as on the type, so the tests about multiplexers and margins set the variables for each
 * case. An unknown type still yields a usable set, which is why a missing xterm entry is detected
 * by its small number of keys and not by an error.
 */
#include "host/terminal/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/scoped_environment.h"

namespace pc {
namespace {

// Compares the sequence and the key only, so a sequence for Ctrl+Home is found as plain Home.
bool hasKey(const TerminalCapabilities& caps, const std::string& sequence, PcKey key) {
    return std::any_of(caps.keys.begin(), caps.keys.end(), [&](const TerminalKeySequence& k) {
        return k.sequence == sequence && k.key == key;
    });
}

// These read the host's terminfo database; an entry it lacks is skipped.
TEST(TerminalCapabilities, ReadsWhatDiffersBetweenTerminalsFromTerminfo) {
    TerminalCapabilities xterm = TerminalCapabilities::fromTerminfo("xterm-256color", -1);
    if (xterm.keys.size() < 10) GTEST_SKIP() << "no terminfo entry for xterm-256color";
    EXPECT_EQ(xterm.colours, 256);
    // Colours 8 to 15 are the bright ones, sent as 90 plus the index less 8, so index 9 gives 91.
    EXPECT_EQ(xterm.foreground[9], "\x1b[91m");
    EXPECT_EQ(xterm.cursorBlock, "\x1b[1 q");
    EXPECT_EQ(xterm.cursorUnderline, "\x1b[3 q");
    // Only the first eight characters are compared, because some terminfo entries append more to
    // this string.
    EXPECT_EQ(xterm.enterAlternateScreen.substr(0, 8), "\x1b[?1049h");
    EXPECT_TRUE(hasKey(xterm, "\x1bOP", pc_key::functionKey(1)));
    EXPECT_TRUE(hasKey(xterm, "\x1b[1;5H", pc_key::kHome));
    // Callers count rows and columns from 0 while the terminal counts from 1, so (4, 9) becomes
    // 5;10. The scroll region and moveToColumn below shift by one in the same way.
    EXPECT_EQ(xterm.moveCursor(4, 9), "\x1b[5;10H");
    EXPECT_TRUE(xterm.backColourErase);
    EXPECT_EQ(xterm.eraseCharacters(12), "\x1b[12X");
    EXPECT_EQ(xterm.eraseToEndOfLine, "\x1b[K");
    EXPECT_EQ(xterm.repeatLast(29), "\x1b[29b") << "what follows the character";
    EXPECT_EQ(xterm.setScrollRegion(16, 22), "\x1b[17;23r");
    EXPECT_EQ(xterm.scrollForward, "\n");
    EXPECT_EQ(xterm.scrollReverseBy(3), "\x1b[3T");
    EXPECT_EQ(xterm.moveToColumn(23), "\x1b[24G");

    TerminalCapabilities console = TerminalCapabilities::fromTerminfo("linux", -1);
    EXPECT_EQ(console.colours, 8);
    EXPECT_TRUE(console.enterAlternateScreen.empty());
    // The Linux console sends its own form for F1, with a second bracket, instead of xterm's SS3
    // form.
    EXPECT_TRUE(hasKey(console, "\x1b[[A", pc_key::functionKey(1)));

    TerminalCapabilities vt52 = TerminalCapabilities::fromTerminfo("vt52", -1);
    // The VT52 sends each coordinate as one character, 32 above its value: row 2 is 34, the double
    // quote, and column 3 is 35, the hash sign.
    EXPECT_EQ(vt52.moveCursor(2, 3), "\x1bY\"#") << "cursor addressing through terminfo";
    EXPECT_EQ(vt52.colours, 0);
    // A capability the terminal lacks is an empty callable, so callers must test it before calling
    // it.
    EXPECT_FALSE(vt52.setScrollRegion) << "no scroll region";
    EXPECT_FALSE(vt52.backColourErase);
    EXPECT_FALSE(vt52.repeatLast);
}

// A user may tell programs inside tmux or GNU screen that the terminal is an
// xterm: what xterm's rep says is then more than the multiplexer does.
TEST(TerminalCapabilities, RepeatIsFittedToTheMultiplexerThatRunsTheProgram) {
    // With TMUX set, repeating works but is limited to ASCII; with STY set it is off. An empty
    // variable counts as unset, and the fallback for an unknown type follows the same rules.
    struct Case {
        const char* term;
        const char* tmux;
        const char* sty;
        bool repeats;
        bool onlyAscii;
    } cases[] = {
        {"xterm-256color", nullptr, nullptr, true, false},
        {"xterm-256color", "/tmp/tmux-0/default,1,0", nullptr, true, true},
        {"xterm-256color", nullptr, "1234.pts-0.host", false, false},
        {"xterm-256color", "", "", true, false},
        {"no-such-terminal", nullptr, "1234.pts-0.host", false, false},
        {"no-such-terminal", "/tmp/tmux-0/default,1,0", nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " TMUX=" + (c.tmux ? c.tmux : "(unset)") +
                     " STY=" + (c.sty ? c.sty : "(unset)"));
        // Both variables are given for each case, also when they should be absent, as the tests
        // may themselves be run inside tmux or GNU screen.
        nuvtest::ScopedEnvironment tmux("TMUX",
                                        c.tmux ? std::optional<std::string>(c.tmux) : std::nullopt);
        nuvtest::ScopedEnvironment sty("STY",
                                       c.sty ? std::optional<std::string>(c.sty) : std::nullopt);
        TerminalCapabilities caps = TerminalCapabilities::fromTerminfo(c.term, -1);
        if (std::string(c.term) == "xterm-256color" && caps.keys.size() < 10)
            GTEST_SKIP() << "no terminfo entry for xterm-256color";
        EXPECT_EQ(static_cast<bool>(caps.repeatLast), c.repeats);
        EXPECT_EQ(caps.repeatsOnlyAscii, c.onlyAscii);
    }
}

// Left and right margins only where the terminal takes them: xterm's entry
// says so; tmux, GNU screen and VTE ignore them even as an xterm type.
TEST(TerminalCapabilities, LeftRightMarginsOnlyWhereTheTerminalTakesThem) {
    struct Case {
        const char* term;
        const char* variable;  // set for the case; nullptr: none
        bool margins;
    } cases[] = {
        {"xterm-256color", nullptr, true},    {"xterm-256color", "TMUX", false},
        {"xterm-256color", "STY", false},     {"xterm-256color", "VTE_VERSION", false},
        {"tmux-256color", nullptr, false},    {"screen", nullptr, false},
        {"no-such-terminal", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + (c.variable ? c.variable : "-"));
        // Gives a value to the one variable the case names and none to the other two, so each
        // result can be traced to a single cause.
        auto given = [&](const char* name) {
            return c.variable && std::string(c.variable) == name ? std::optional<std::string>("set")
                                                                 : std::nullopt;
        };
        nuvtest::ScopedEnvironment tmux("TMUX", given("TMUX"));
        nuvtest::ScopedEnvironment sty("STY", given("STY"));
        nuvtest::ScopedEnvironment vte("VTE_VERSION", given("VTE_VERSION"));
        TerminalCapabilities caps = TerminalCapabilities::fromTerminfo(c.term, -1);
        // The unknown type has no entry by design, so it is exempt from the skip and must pass on
        // its fallback.
        if (std::string(c.term) != "no-such-terminal" && caps.keys.size() < 10)
            GTEST_SKIP() << "no terminfo entry for " << c.term;
        EXPECT_EQ(caps.leftRightMargins, c.margins);
    }
}

TEST(TerminalCapabilities, UnknownTerminalGetsTheXtermLikeSet) {
    TerminalCapabilities caps = TerminalCapabilities::fromTerminfo("no-such-terminal-type", -1);
    // The origin (0, 0) becomes 1;1, since the fallback also counts from 1 on the wire.
    EXPECT_EQ(caps.moveCursor(0, 0), "\x1b[1;1H");
    EXPECT_FALSE(caps.clearScreen.empty());
}

TEST(TerminalCapabilities, PaddingIsRemoved) {
    // Terminfo writes a delay as a dollar sign and a number in angle brackets, with an optional
    // slash or star. A dollar sign with no bracket after it is ordinary text and stays, as the
    // second case shows.
    EXPECT_EQ(withoutPadding("\x1b[5m$<2>"), "\x1b[5m");
    EXPECT_EQ(withoutPadding("a$<5/>b$"), "ab$");
}

}  // namespace
}  // namespace pc
