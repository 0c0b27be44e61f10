/*
 * Drives the dialer's browse window with scripted keys and reads the result back from the
 * simulated screen. A run goes on until the keys are used up, which inputExhausted reports, and
 * the tests then compare text, colour attributes, beeps and the dialer's own state. The first key,
 * usually "x", only dismisses the opening banner, so keys meant for the window must follow it.
 * Keys must be queued before the run starts. Row 20 is the fixed bar: the list scrolls under it,
 * and the current entry is the one shown there.
 */
#include <gtest/gtest.h>

#include "dialer/help_screen.h"
#include "dialer/status_line.h"
#include "window_rig.h"

namespace nuvtest::window {
namespace {

// Attributes of the colour set, compared with cells read from the screen. kHeader and kBar are
// equal but name different areas, so a test says which one it means.
constexpr uint8_t kGeneral = 23;
constexpr uint8_t kHeader = 121;
constexpr uint8_t kKeys = 26;
constexpr uint8_t kBar = 121;
constexpr char kVertical = '\xB3';
constexpr char kHorizontal = '\xC4';

// A 74-character slot with a blank on each side fills columns 3 to 78. A blank slot holds NUL
// characters, not spaces, so the two are not interchangeable in comparisons.
std::string ListRow(std::string_view slot) {
    return " " + std::string(slot) + " ";
}

// The entry shown on row 20, read back from the screen.
std::string BarEntry(WindowRig& w) {
    // Column 3 is the left blank, so the 74 characters of the entry start at column 4.
    return w.rig.text(20, 4, 74);
}

class BrowseLoop : public ::testing::Test {
  protected:
    WindowRig w;
};

TEST_F(BrowseLoop, BannerWaitsForAKeyWithPressAnyKey) {
    // No key is queued, so the run stops while the banner is still waiting.
    auto run = w.start(NumberedEntries(3));
    ASSERT_TRUE(run.inputExhausted);
    std::string title = w.rig.rowText(15);
    EXPECT_EQ(title.substr(0, 22),
              std::string("   NUVn   ") + kVertical + " vr.1.10 " + kVertical + " ");
    EXPECT_EQ(title.substr(22), nuv::NonResidentProfile().notice);
    EXPECT_EQ(w.rig.attribute(15, 1), kHeader);
    // The bright cells run from 3 to 8 although the name fills only 4 to 7: a blank on each side
    // shares its colour.
    for (int c = 3; c <= 8; ++c) EXPECT_EQ(w.rig.attribute(15, c), 15) << c;
    EXPECT_EQ(w.rig.attribute(15, 9), kHeader);
    EXPECT_EQ(w.rig.text(16, 46, 13), std::string(1, kHorizontal) + "\xDA" +
                                          std::string(9, kHorizontal) + "\xBF" + kHorizontal);
    for (int row = 16; row <= 24; ++row) EXPECT_EQ(w.rig.attribute(row, 40), kGeneral) << row;
    EXPECT_EQ(w.rig.rowText(25), std::string(59, ' ') + "Press Any Key ..." + std::string(4, ' '));
    EXPECT_EQ(w.rig.attribute(25, 60), kGeneral);
    EXPECT_TRUE(w.rig.screen().cursorHidden());
    // The modem is set up only after the banner is dismissed; the next test, which presses a key,
    // expects one call.
    EXPECT_EQ(w.program.initModemCalls, 0);
}

TEST_F(BrowseLoop, WindowShowsTitleListAndKeyLine) {
    w.keys().press("x");
    auto entries = NumberedEntries(10);
    ASSERT_TRUE(w.start(entries).inputExhausted);

    EXPECT_EQ(w.rig.text(1, 1, 1), " ");
    // The pieces add up to 80 columns. The path field starts at column 19, and the two dots at 69
    // and 70 are the case and log indicators, both off.
    std::string title = std::string("   NUVn   ") + kVertical + " Dir : c:\\nuv\\nuv.dir" +
                        std::string(21, ' ') + kVertical + std::string(13, ' ') + kVertical +
                        "\xFA\xFA" + kVertical + "  View   ";
    EXPECT_EQ(w.rig.rowText(15), title);
    for (int c : {1, 2, 9, 13, 56, 69, 74, 80}) EXPECT_EQ(w.rig.attribute(15, c), kHeader) << c;
    for (int c = 3; c <= 8; ++c) EXPECT_EQ(w.rig.attribute(15, c), 15) << c;

    EXPECT_EQ(w.rig.rowText(16), "\xDA" + std::string(78, kHorizontal) + "\xBF");
    EXPECT_EQ(w.rig.rowText(24), "\xC0" + std::string(78, kHorizontal) + "\xD9");
    // Three blank slots above the first entry, which is on the bar.
    for (int row = 17; row <= 19; ++row) {
        EXPECT_EQ(w.rig.text(row, 3, 76), ListRow(std::string(74, '\0'))) << row;
    }
    for (int row = 20; row <= 23; ++row) {
        EXPECT_EQ(w.rig.text(row, 3, 76), ListRow(entries[row - 20])) << row;
    }
    EXPECT_EQ(w.rig.text(20, 1, 2), std::string(1, kVertical) + "\xAF");
    EXPECT_EQ(w.rig.text(20, 79, 2), std::string("\xAE") + kVertical);
    EXPECT_EQ(w.rig.attribute(20, 2), kGeneral);
    EXPECT_EQ(w.rig.attribute(20, 79), kGeneral);
    for (int c = 3; c <= 78; ++c) ASSERT_EQ(w.rig.attribute(20, c), kBar) << c;
    EXPECT_EQ(w.rig.attribute(21, 3), kGeneral);

    EXPECT_EQ(
        w.rig.rowText(25),
        "  F1:Hlp  F2:Dir  F3:Ini  F4:Txt  F5:Case  F6:Log  F7:Edt \xF9 Rtn:Dial  Esc:Exit  ");
    std::string keyAttributes;
    // Marks each cell of the key line K if it has the key colour, so one string comparison covers
    // all 80 columns and a failure shows which cell is wrong.
    for (int c = 1; c <= 80; ++c) keyAttributes += w.rig.attribute(25, c) == kKeys ? 'K' : '.';
    EXPECT_EQ(keyAttributes,
              "..KK......KK......KK......KK......KK.......KK......KK.......KKK.......KKK.......");
    EXPECT_EQ(w.rig.attribute(25, 1), kGeneral);

    // Slots 1 to 3 are the blank ones, so the first entry is slot 4. The seven rows show slots 1
    // to 7, which makes 8 the top of the next page.
    EXPECT_EQ(w.dialer().table.CurrentEntry, 4);
    EXPECT_EQ(w.dialer().window.NextTop, 8);
    EXPECT_EQ(w.program.initModemCalls, 1);
    EXPECT_EQ(w.beeps(), 0);
}

TEST_F(BrowseLoop, KeyAtPressAnyKeyIsNotActedOn) {
    auto entries = NumberedEntries(3);
    entries.push_back(Entry("SM", "Smith"));
    // Each of these keys would have a visible effect in the window: a jump to Smith, an exit or a
    // move to the last entry. A fresh rig per key keeps the runs apart.
    for (const char* key : {"S", "Esc", "F10", "End"}) {
        WindowRig fresh;
        fresh.keys().press(key);
        ASSERT_TRUE(fresh.start(entries).inputExhausted) << key;
        EXPECT_EQ(BarEntry(fresh), entries[0]) << key;
        // Offset 6 in the entry is column 10 on the screen, as the entry starts at column 4.
        EXPECT_EQ(fresh.rig.text(20, 10, 19), entries[0].substr(6, 19)) << key;
        EXPECT_EQ(fresh.beeps(), 0) << key;
        EXPECT_FALSE(fresh.program.ended) << key;
    }
}

struct MoveCase {
    std::vector<std::string> keys;
    int entryOnBar;  // 1-based
};

class TenEntryMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(TenEntryMoves, PutTheExpectedEntryOnTheBar) {
    const MoveCase& c = GetParam();
    WindowRig w;
    auto entries = NumberedEntries(10);
    w.keys().press("x");
    for (const std::string& key : c.keys) w.keys().press(key);
    ASSERT_TRUE(w.start(entries).inputExhausted);
    // Entry numbers are turned into slots by adding the three blank slots above the list, so entry
    // 8 is slot 11.
    EXPECT_EQ(w.dialer().table.CurrentEntry, 3 + c.entryOnBar);
    for (int row = 17; row <= 23; ++row) {
        // Row 20 shows the bar's entry and the other rows its neighbours. With entry 8 on the bar,
        // row 17 gives index 4, the fifth entry, and row 23 gives index 10, past the end and so
        // blank.
        int index = c.entryOnBar - 1 + row - 20;
        std::string slot = index >= 0 && index < 10 ? entries[index] : std::string(74, '\0');
        EXPECT_EQ(w.rig.text(row, 3, 76), ListRow(slot)) << row;
    }
    EXPECT_EQ(w.beeps(), 0);
}

// A page is seven entries: PgDn goes from 1 to 8, then stops at 10 instead of reaching 15, and
// PgUp from 10 lands on 3. Moves past either end stay on the end entry without a beep.
INSTANTIATE_TEST_SUITE_P(
    Keys, TenEntryMoves,
    ::testing::Values(MoveCase{{"PgDn"}, 8}, MoveCase{{"PgDn", "PgDn"}, 10},
                      MoveCase{{"PgDn", "PgDn", "PgUp"}, 3}, MoveCase{{"PgDn", "PgDn", "PgDn"}, 10},
                      MoveCase{{"Down"}, 2}, MoveCase{{"Down", "Down", "Up"}, 2},
                      MoveCase{{"Up"}, 1}, MoveCase{{"PgUp"}, 1}, MoveCase{{"End"}, 10},
                      MoveCase{{"End", "Down"}, 10}, MoveCase{{"End", "PgDn"}, 10},
                      MoveCase{{"End", "Up"}, 9}, MoveCase{{"End", "Home"}, 1},
                      MoveCase{{"End", "PgUp"}, 3}));

struct EmptyCase {
    std::vector<std::string> keys;
    int currentEntry;
};

class EmptyDirectoryMoves : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyDirectoryMoves, ShowSlotZeroDownwardsAndSlotFourUpwards) {
    const EmptyCase& c = GetParam();
    WindowRig w;
    w.writeConfig(ColourSetSettings());
    // An empty file, not a missing one: the directory loads but holds no entries.
    w.rig.writeFile(kDirectoryPath, "");
    w.keys().press("x");
    for (const std::string& key : c.keys) w.keys().press(key);
    ASSERT_TRUE(w.run().inputExhausted);
    // The six slots are the three blanks above the list and the three below, with nothing between
    // them.
    EXPECT_EQ(w.dialer().table.LastSlot, 6);
    EXPECT_EQ(w.dialer().table.CurrentEntry, c.currentEntry);
    // The limits cross when there are no entries. Moving down stops at LastSlot - 3, which is 3,
    // while moving up stops at 4, the usual first slot, so the bar flips between the two and
    // NextTop follows as 7 or 8.
    EXPECT_EQ(w.dialer().window.NextTop, c.currentEntry + 4);
    for (int row = 17; row <= 23; ++row) {
        EXPECT_EQ(w.rig.text(row, 3, 76), ListRow(std::string(74, '\0'))) << row;
    }
    EXPECT_EQ(w.beeps(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, EmptyDirectoryMoves,
                         ::testing::Values(EmptyCase{{}, 4}, EmptyCase{{"Down"}, 3},
                                           EmptyCase{{"PgDn"}, 3}, EmptyCase{{"End"}, 3},
                                           EmptyCase{{"Down", "Up"}, 4},
                                           EmptyCase{{"PgDn", "PgUp"}, 4},
                                           EmptyCase{{"End", "Home"}, 4},
                                           EmptyCase{{"Down", "Down"}, 3}));

struct LetterCase {
    std::vector<std::string> keys;
    int entryOnBar;  // 1-based
    int beeps;
};

class LetterJump : public ::testing::TestWithParam<LetterCase> {};

TEST_P(LetterJump, FindsTheFirstNameStoredWithThatUpperCaseLetter) {
    const LetterCase& c = GetParam();
    WindowRig w;
    // The mix of cases is the point: "smith" comes before "Sams" but starts with a small letter,
    // and "alpha" and "zulu" have no capitalised rival.
    std::vector<std::string> entries = {Entry("AA", "alpha"), Entry("BB", "Baker"),
                                        Entry("SM", "smith"), Entry("SA", "Sams"),
                                        Entry("ST", "Stone"), Entry("ZZ", "zulu")};
    w.keys().press("x");
    for (const std::string& key : c.keys) w.keys().press(key);
    ASSERT_TRUE(w.start(entries).inputExhausted);
    EXPECT_EQ(BarEntry(w), entries[c.entryOnBar - 1]);
    EXPECT_EQ(w.beeps(), c.beeps);
}

// The typed letter is raised to upper case but the stored name is not, so "s" passes over "smith"
// and finds "Sams", entry 4. The search covers the list from its top even when the bar is at the
// end. A letter with no match beeps once and leaves the bar where it was.
INSTANTIATE_TEST_SUITE_P(Keys, LetterJump,
                         ::testing::Values(LetterCase{{"s"}, 4, 0}, LetterCase{{"S"}, 4, 0},
                                           LetterCase{{"End", "S"}, 4, 0}, LetterCase{{"b"}, 2, 0},
                                           LetterCase{{"a"}, 1, 1}, LetterCase{{"End", "A"}, 6, 1},
                                           LetterCase{{"z"}, 1, 1}, LetterCase{{"S", "q"}, 4, 1}));

TEST(BrowseLoopBeep, SoundsToneFreqForTwoTicks) {
    WindowRig w;
    w.keys().press("x").press("q");
    ASSERT_TRUE(w.start(NumberedEntries(3)).inputExhausted);
    ASSERT_EQ(w.beeps(), 1);
    const auto& tone = w.rig.speaker().tones().front();
    EXPECT_NEAR(tone.hertz, 200, 1);
    // Two ticks started part-way through a period last between about 55 and 110 ms; the bounds add
    // a little room on both sides.
    EXPECT_GT(tone.duration(), 50 * pc::kMillisecond);
    EXPECT_LT(tone.duration(), 115 * pc::kMillisecond);
}

// The window after these keys, for comparing with the window after others.
std::vector<uint16_t> WindowAfter(const std::vector<std::string>& keys) {
    WindowRig w;
    w.keys().press("x");
    for (const std::string& key : keys) w.keys().press(key);
    // ASSERT_TRUE cannot be used here, because it returns without a value and this function has to
    // return one.
    EXPECT_TRUE(w.start(NumberedEntries(12)).inputExhausted);
    EXPECT_EQ(w.beeps(), 0);
    return w.window();
}

class IgnoredKey : public ::testing::TestWithParam<std::string> {};

TEST_P(IgnoredKey, ChangesNothingAndDoesNotBeep) {
    // PgDn first puts entry 8 of 12 on the bar, so a key that wrongly moved the list either way
    // would change the window. WindowAfter also checks that nothing beeped.
    EXPECT_EQ(WindowAfter({"PgDn", GetParam()}), WindowAfter({"PgDn"}));
}

INSTANTIATE_TEST_SUITE_P(Keys, IgnoredKey,
                         ::testing::Values("1", "0", "Tab", "Ins", "Del", "Left", "Right", "Space",
                                           "Backspace", "F8", "F9", "Alt+C", "Ctrl+Home", "-",
                                           "["));

TEST_F(BrowseLoop, HelpScreenShowsTheKeysAndOnlyEscOnTheKeyLine) {
    w.keys().press("x").press("PgDn").press("F1");
    ASSERT_TRUE(w.start(NumberedEntries(12)).inputExhausted);
    // The word takes the place of View in the title row.
    EXPECT_EQ(w.rig.text(15, 74, 4), "Help");
    const nuv::HelpLine* lines = nuv::HelpLines(nuv::DialerKind::NonResident);
    for (int i = 0; i < nuv::kHelpLineCount; ++i) {
        EXPECT_EQ(w.rig.text(lines[i].row, lines[i].column, static_cast<int>(lines[i].text.size())),
                  lines[i].text);
    }
    EXPECT_EQ(w.rig.text(17, 3, 76), std::string("F1 : Display Help Screen     ") + kVertical +
                                         " F10 : Exit to DOS          " + kVertical +
                                         " Up   : Prev.Rc. ");
    auto keysAt = [&](int row, int column) { return w.rig.attribute(row, column) == kKeys; };
    for (int row = 17; row <= 23; ++row) {
        EXPECT_TRUE(keysAt(row, 3) && keysAt(row, 4) && !keysAt(row, 5)) << row;
        EXPECT_TRUE(keysAt(row, 63) && keysAt(row, 66) && !keysAt(row, 67)) << row;
        // The middle column lists keys on rows 17 to 20 only, while the outer two columns fill all
        // seven rows.
        EXPECT_EQ(keysAt(row, 34) && keysAt(row, 36), row <= 20) << row;
    }
    EXPECT_EQ(w.rig.attribute(20, 2), kGeneral);
    for (int c = 1; c <= 80; ++c) {
        EXPECT_EQ(keysAt(25, c), c >= 71 && c <= 73) << c;
    }
}

TEST(BrowseLoopHelp, AnyKeyBringsBackTheExactWindow) {
    // The key that closes the help is used up by it: Enter does not dial and PgDn does not move.
    // The second pair shows that an indicator changed before the help is still drawn after it.
    EXPECT_EQ(WindowAfter({"PgDn", "Down", "F1", "Enter"}), WindowAfter({"PgDn", "Down"}));
    EXPECT_EQ(WindowAfter({"F5", "F1", "PgDn"}), WindowAfter({"F5"}));
}

TEST_F(BrowseLoop, HelpKeyIsNotActedOn) {
    w.keys().press("x").press("F1").press("End");
    ASSERT_TRUE(w.start(NumberedEntries(12)).inputExhausted);
    EXPECT_EQ(w.dialer().table.CurrentEntry, 4);
}

TEST_F(BrowseLoop, EnterDialsTheCurrentEntry) {
    w.keys().press("x").press("Down").press("Enter").press("End").press("Enter");
    ASSERT_TRUE(w.start(NumberedEntries(12)).inputExhausted);
    // Dialing gets slot numbers, which are three more than entry numbers: entry 2 is slot 5 and
    // entry 12 is slot 15. The second Enter shows that the window goes on taking keys after a
    // call.
    EXPECT_EQ(w.program.dialledSlots, (std::vector<int>{5, 15}));
}

TEST_F(BrowseLoop, F5AndF6FlipTheIndicators) {
    w.keys().press("x").press("F5");
    ASSERT_TRUE(w.start(NumberedEntries(3)).inputExhausted);
    EXPECT_EQ(w.rig.text(15, 69, 2), "c\xFA");
    // Flags are stored as -1 for on and 0 for off, so a comparison with 1 would fail.
    EXPECT_EQ(w.dialer().settings.MatchCase, -1);

    WindowRig both;
    // Pressing F5 on both sides of F6 shows that each key flips its own flag and leaves the other
    // alone.
    both.keys().press("x").press("F5").press("F6").press("F5");
    ASSERT_TRUE(both.start(NumberedEntries(3)).inputExhausted);
    EXPECT_EQ(both.rig.text(15, 69, 2), "\xFAl");
    EXPECT_EQ(both.rig.attribute(15, 69), kHeader);
    EXPECT_EQ(both.rig.attribute(15, 70), kHeader);
    EXPECT_EQ(both.dialer().settings.MatchCase, 0);
    EXPECT_EQ(both.dialer().settings.LogCall, -1);
}

TEST_F(BrowseLoop, MonochromeColoursWithB) {
    w.keys().press("x");
    ASSERT_TRUE(w.start(NumberedEntries(3), "/B").inputExhausted);
    // 112 is reverse video, 7 normal and 15 bright, so the title and the bar stay visible without
    // colour.
    EXPECT_EQ(w.rig.attribute(15, 1), 112);
    EXPECT_EQ(w.rig.attribute(15, 5), 15);
    EXPECT_EQ(w.rig.attribute(16, 1), 7);
    EXPECT_EQ(w.rig.attribute(19, 10), 7);
    EXPECT_EQ(w.rig.attribute(20, 10), 112);
    EXPECT_EQ(w.rig.attribute(25, 1), 7);
    EXPECT_EQ(w.rig.attribute(25, 3), 15);
}

TEST_F(BrowseLoop, LongDirectoryPathShowsItsLast34Characters) {
    w.writeConfig(ColourSetSettings());
    w.writeDirectory(NumberedEntries(2));
    w.keys().press("x");
    ASSERT_TRUE(w.run().inputExhausted);
    // The path has 44 characters, so the first ten are dropped and the text starts inside
    // TELEPHONE. It is set after the run, which has already drawn the window, so ShowDirName must
    // be called by hand.
    w.dialer().table.DirPath = "C:\\TELEPHONE\\DIRECTORIES\\CUSTOMERS\\SALES.DIR";
    nuv::ShowDirName(w.dialer());
    EXPECT_EQ(w.rig.text(15, 19, 34), "ne\\directories\\customers\\sales.dir");
    w.dialer().table.DirPath = "C:\\NUV\\A.DIR";
    nuv::ShowDirName(w.dialer());
    // The short path must be padded to the full 34 columns, or the end of the longer one would
    // stay on the screen.
    EXPECT_EQ(w.rig.text(15, 19, 34), "c:\\nuv\\a.dir" + std::string(22, ' '));
}

}  // namespace
}  // namespace nuvtest::window
