/*
 * Feeds terminal output with escape sequences to the scanner and checks two results: where the
 * bytes may be cut, and which modes they leave set. Modes are changed by tracking bytes into a
 * TerminalModes, apart from the direct call for a smaller screen. The bytes a TerminalModes gives
 * out are checked by tracking them again, so the same parser serves both directions.
 */
#include "host/session/terminal_modes.h"

#include <gtest/gtest.h>

#include <string>

#include "host/session/emulated_screen.h"

namespace {

using pc::OutputScanner;
using pc::TerminalModes;

TEST(OutputScanner, CutsOnlyBetweenSequencesAndCharacters) {
    struct Case {
        std::string bytes;
        size_t limit;
        size_t boundary;
    };
    // A limit of 100 lies past the end, so there the input alone decides. In the last case the
    // sequence covers offsets 1 to 8; a limit of 5 falls inside, and the cut moves back to 1.
    const Case cases[] = {
        {"plain", 100, 5},
        {"ab\x1b[3", 100, 2},              // a CSI not finished
        {"ab\x1b[31m", 100, 7},            // finished
        {"ab\x1b]0;title", 100, 2},        // an OSC string without its end
        {"ab\x1b]0;title\x07z", 100, 13},  // ended by BEL
        {"\x1b]0;t\x1b\\", 100, 7},        // ended by ST
        {"x\xe4\xb8", 100, 1},             // half a UTF-8 character
        {"x\xe4\xb8\xad", 100, 4},
        {"ab\x1b(", 100, 2},  // a designation waiting for its final byte
        {"abcdef", 3, 3},
        {"a\x1b[1;2;3m", 5, 1},  // the limit falls inside the sequence
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputScanner::boundary(c.bytes, c.limit), c.boundary) << c.bytes;
    }
    // Cutting before this unfinished string would give 0 and no output would ever move on. Once
    // the limit reaches kMaxSequence, the cut is made inside the sequence.
    std::string endless = "\x1b]" + std::string(OutputScanner::kMaxSequence + 10, 'x');
    EXPECT_EQ(OutputScanner::boundary(endless, OutputScanner::kMaxSequence),
              OutputScanner::kMaxSequence);
}

TEST(TerminalModes, TracksWhatTheProgramSets) {
    TerminalModes modes;
    OutputScanner::track(
        "x\x1b[?1h\x1b=\x1b[?2004h\x1b[?1000;1006h\x1b[4h\x1b[3;20r\x1b[?6h\x1b[5 q\x1b(0\x0e"
        "\x1b[>5u\x1b[?7l",
        modes);
    EXPECT_TRUE(modes.cursorKeysApplication());
    EXPECT_TRUE(modes.keypadApplication());
    EXPECT_TRUE(modes.bracketedPaste());
    // Both modes came in one sequence, separated by a semicolon, and each is recorded.
    EXPECT_EQ(modes.mouseModes(), (std::set<int>{1000, 1006}));
    EXPECT_TRUE(modes.insertMode());
    EXPECT_EQ(modes.scrollTop(), 3);
    EXPECT_EQ(modes.scrollBottom(), 20);
    EXPECT_TRUE(modes.originMode());
    EXPECT_FALSE(modes.autowrap());
    EXPECT_EQ(modes.cursorStyle(), 5);
    EXPECT_EQ(modes.keyboardFlags(), 5);

    // Replaying the restore bytes onto fresh modes gives the same modes.
    TerminalModes replay;
    OutputScanner::track(modes.restoreBytes(), replay);
    EXPECT_TRUE(replay.cursorKeysApplication());
    EXPECT_TRUE(replay.keypadApplication());
    EXPECT_TRUE(replay.bracketedPaste());
    EXPECT_EQ(replay.mouseModes(), modes.mouseModes());
    EXPECT_TRUE(replay.insertMode());
    EXPECT_EQ(replay.scrollTop(), 3);
    EXPECT_EQ(replay.scrollBottom(), 20);
    EXPECT_TRUE(replay.originMode());
    EXPECT_FALSE(replay.autowrap());
    EXPECT_EQ(replay.cursorStyle(), 5);

    // The literal is split before the c because c is a hex digit and would be read as part of the
    // \x1b escape.
    OutputScanner::track(
        "\x1b[<u\x1b[?1000l\x1b[?1006l\x1b[r\x1b"
        "c",
        modes);
    EXPECT_EQ(modes.keyboardFlags(), 0);
    EXPECT_TRUE(modes.mouseModes().empty());
    // 0 means that no region is set, while set regions count from 1.
    EXPECT_EQ(modes.scrollTop(), 0);
    // No sequence above turns this mode off by itself; the reset at the end clears it.
    EXPECT_FALSE(modes.cursorKeysApplication());
}

// A region set for the old size may not fit the new one; what else the
// program set stays.
TEST(TerminalModes, ASmallerScreenHasTheWholeScreenAsRegionAndOriginOff) {
    TerminalModes modes;
    OutputScanner::track("\x1b[5;24r\x1b[?6h\x1b[?1h\x1b[?2004h\x1b[?1000h", modes);
    modes.fitToSmallerScreen();
    EXPECT_EQ(modes.scrollTop(), 0);
    EXPECT_EQ(modes.scrollBottom(), 0);
    EXPECT_FALSE(modes.originMode());
    // The sequence that sets a region ends in r, so the absence of that letter shows that none is
    // sent.
    EXPECT_EQ(modes.restoreBytes().find('r'), std::string::npos) << "no region put back";
    EXPECT_TRUE(modes.cursorKeysApplication());
    EXPECT_TRUE(modes.bracketedPaste());
    EXPECT_EQ(modes.mouseModes(), (std::set<int>{1000}));
}

TEST(TerminalModes, PlainBytesTurnReportsOff) {
    TerminalModes modes;
    OutputScanner::track("\x1b[?2004h\x1b[?1002h\x1b[?6h", modes);
    // The bytes are tracked on top of the modes already set, so they have to switch these off
    // explicitly.
    OutputScanner::track(TerminalModes::plainBytes(), modes);
    EXPECT_FALSE(modes.bracketedPaste());
    EXPECT_TRUE(modes.mouseModes().empty());
    EXPECT_FALSE(modes.originMode());
}

}  // namespace
