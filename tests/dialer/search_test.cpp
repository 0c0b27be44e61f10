/*
 * Tests searching the phone list by initials (F3) and by text (F4), first the bare match rules,
 * then whole key sequences in the dialer window. A window test builds a DialerWindowRig over
 * kPeople, queues keys and calls run(), which plays them until none are left; the checks then read
 * the screen, current entry, beeps and settings as the last key left them. A sequence that stops
 * inside the field therefore shows the open prompt, and one that stops after Enter shows the match
 * or the reopened prompt.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialer/dialer_window_rig.h"
#include "dialer/search.h"
#include "dialer/window_layout.h"

namespace nuvtest::directory {
namespace {

using nuv::InitialsMatch;
using nuv::TextMatch;

// The last argument is the MatchCase setting: 0 folds the entry's letters to upper case before
// comparing, -1 compares them as stored. Initials are padded to four characters, so ABC gives "ABC
// " and differs from "AB  " in the third place.
TEST(SearchMatchRule, InitialsCompareAllFourCharactersWithTheirBlanks) {
    EXPECT_TRUE(InitialsMatch(Entry("AB", "x"), "AB  ", 0));
    EXPECT_TRUE(InitialsMatch(Entry("ab", "x"), "AB  ", 0));
    EXPECT_FALSE(InitialsMatch(Entry("ABC", "x"), "AB  ", 0));
    EXPECT_FALSE(InitialsMatch(Entry("AB", "x"), "A   ", 0));
    EXPECT_FALSE(InitialsMatch(Entry("AB", "x"), "ab  ", 0));  // the key is not folded here
    EXPECT_TRUE(InitialsMatch(Entry("ab", "x"), "ab  ", -1));
    EXPECT_FALSE(InitialsMatch(Entry("AB", "x"), "ab  ", -1));
    // The literals are split because a hex escape takes in every hex digit that follows, and b and
    // B are hex digits. The bytes E4 and C4 differ by 0x20 just as a and A do, yet must not be
    // treated as a pair.
    EXPECT_FALSE(InitialsMatch(Entry("\xE4"
                                     "b",
                                     "x"),
                               "\xC4"
                               "B  ",
                               0));  // only a-z fold
}

// The initials are SONS too, so the miss with exact case shows that they are left out of the
// search. " SONS" matches the single blank after the ampersand; with two blanks there is nothing
// to match.
TEST(SearchMatchRule, TextSearchesFromTheNameOnAndKeepsLeadingBlanks) {
    std::string entry = Entry("SONS", "Miller & Sons", "Plumbing", "555-1234");
    EXPECT_TRUE(TextMatch(entry, "SONS", 0));
    EXPECT_FALSE(TextMatch(entry, "SONS", -1));
    EXPECT_TRUE(TextMatch(entry, "Sons", -1));
    EXPECT_TRUE(TextMatch(entry, "555-1234", -1));
    EXPECT_TRUE(TextMatch(entry, " SONS", 0));
    EXPECT_FALSE(TextMatch(entry, "  SONS", 0));
    EXPECT_FALSE(TextMatch(Entry("ZZZ", "Young"), "ZZZ", 0));  // initials are not searched
}

// The order matters, as tests name entries by index. Browsing starts at 0, whose ABC is a near
// miss for AB; the folded matches for AB are 1 and 3, and for an exact search 1 has only ab and 3
// only AB. ZZZ occurs in entry 4's initials but not in its text.
const std::vector<std::string> kPeople = {
    Entry("ABC", "Abcott Brothers", "Builders", "555-0100"),
    Entry("ab", "Ashby Barbara", "Cousin", "555-0101"),
    Entry("XY", "Miller & Sons", "Plumbing", "555-0102"),
    Entry("AB", "Abel Bernard", "Dentist", "555-0103"),
    Entry("ZZZ", "Young Yvonne", "", "555-0104"),
};

// Only queues the keys; the dialer reads them when rig.run() is called.
void Press(DialerWindowRig& rig, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) rig.keys().press(key);
}

struct SearchCase {
    const char* name;
    // 0 ignores case, -1 (true in BASIC) compares exactly.
    int16_t matchCase;
    std::vector<std::string> keys;
    int current;  // index of the current entry afterwards
    int beeps;
    bool onBar = true;  // the search ends showing the current entry on the bar
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the struct's raw bytes, so it has to stay in the namespace of SearchCase.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchSteps : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchSteps, PutTheMatchOnTheBar) {
    const SearchCase& c = GetParam();
    nuv::Settings settings = DistinctColourSettings();
    // Has to be set before the rig is built, since the rig takes the settings in its constructor.
    settings.MatchCase = c.matchCase;
    DialerWindowRig rig(kPeople, settings);
    Press(rig, c.keys);
    rig.run();
    EXPECT_EQ(rig.current(), c.current);
    EXPECT_EQ(rig.beeps(), c.beeps);
    // Searching moves through the directory but must not mark it as changed, or leaving would
    // offer to save it.
    EXPECT_EQ(rig.table().DirectoryChanged, 0);
    // When onBar is false the prompt still covers row 20, so there is no entry to compare.
    if (c.onBar) {
        EXPECT_EQ(rig.text(20, 4, 74), rig.entry(c.current));
        EXPECT_EQ(rig.attribute(20, 4), kBar);
    }
}

// Each case starts on entry 0. A step searches onward from the current entry and wraps round,
// ending with that entry itself, which is why an only match is found again without a beep. The
// case name becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Search, SearchSteps,
    ::testing::Values(
        // AB is "AB" and two blanks: it finds ab and AB, not ABC.
        SearchCase{"FoldedKeyFindsLowerCase", 0, {"F3", "a", "b", "Enter"}, 1, 0},
        SearchCase{"DownFindsTheNext", 0, {"F3", "a", "b", "Enter", "Down"}, 3, 0},
        SearchCase{"DownWrapsToTheFirstMatch", 0, {"F3", "a", "b", "Enter", "Down", "Down"}, 1, 0},
        SearchCase{"UpWrapsToTheLastMatch", 0, {"F3", "a", "b", "Enter", "Up"}, 3, 0},
        SearchCase{"FieldEndsOnUpAsWell", 0, {"F3", "a", "b", "Up"}, 3, 0},
        SearchCase{"ExactKeyFindsOnlyItsCase", -1, {"F3", "a", "b", "Enter", "Down"}, 1, 0},
        SearchCase{"ExactUpperKeySkipsLowerCase", -1, {"F3", "A", "B", "Enter", "Down"}, 3, 0},
        SearchCase{"OnlyMatchIsFoundAgainWithoutBeep",
                   -1,
                   {"F3", "A", "B", "C", "Enter", "Down", "Up", "Down"},
                   0,
                   0},
        SearchCase{"SingleLetterKeyWantsThreeBlanks", 0, {"F3", "a", "Enter"}, 0, 1, false},
        SearchCase{"TextIgnoresCaseWhenFolding", 0, {"F4", "s", "o", "n", "s", "Enter"}, 2, 0},
        SearchCase{
            "TextExactMissesMixedCase", -1, {"F4", "S", "O", "N", "S", "Enter"}, 0, 1, false},
        SearchCase{"TextNeverLooksAtInitials", 0, {"F4", "z", "z", "z", "Enter"}, 0, 1, false},
        SearchCase{"TextFindsTheNumber", 0, {"F4", "0", "1", "0", "3", "Enter"}, 3, 0},
        // F5 after a folded search: the lower-case ab no longer matches AB.
        SearchCase{
            "CaseToggledBetweenSteps", 0, {"F3", "a", "b", "Enter", "F5", "Down", "Down"}, 3, 0},
        // A failed step after a found match keeps the match and beeps: the
        // unfolded key ab cannot equal an upper-cased entry.
        SearchCase{"FailedStepKeepsTheMatch", -1, {"F3", "a", "b", "Enter", "F5", "Down"}, 1, 1},
        SearchCase{"BlankFieldIsNeverSearched", 0, {"F3", "Enter", "Down", "Up"}, 0, 0, false},
        SearchCase{"F4DoesNothingInInitialsMode", 0, {"F3", "a", "b", "Enter", "F4", "Down"}, 3, 0},
        SearchCase{
            "F3DoesNothingInTextMode", 0, {"F4", "B", "E", "R", "Enter", "F3", "Down"}, 3, 0},
        SearchCase{"OtherKeysAreIgnoredAfterAMatch",
                   0,
                   {"F3", "a", "b", "Enter", "x", "Tab", "Down"},
                   3,
                   0},
        SearchCase{"EscKeepsTheLastMatch", 0, {"F3", "a", "b", "Enter", "Down", "Esc"}, 3, 0}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

std::string SearchKeyLine(bool text) {
    std::string line = "      \x19:Srch Down  \x18:Srch Up  F3:New  F5:Case  F6:Log ";
    line += nuv::cp437::kBulletOperator;
    line += " Rtn:Dial  Esc:Exit      ";
    // Index 31 is column 32, the digit of F3 in columns 31 and 32, which turns F3:New into F4:New.
    if (text) line[31] = '4';
    return line;
}

void ExpectSearchKeyLine(DialerWindowRig& rig, bool text) {
    EXPECT_EQ(rig.text(25, 1, 80), SearchKeyLine(text));
    // First and last column of each key name, counted from 1 with both ends included. They follow
    // the text of SearchKeyLine: the two arrows stand at 7 and 20, Rtn at 57 to 59, Esc at 67 to
    // 69.
    const std::vector<std::pair<int, int>> keyNames = {{7, 7},   {20, 20}, {31, 32}, {39, 40},
                                                       {48, 49}, {57, 59}, {67, 69}};
    for (int column = 1; column <= 80; ++column) {
        bool isKey = false;
        for (auto [first, last] : keyNames) isKey = isKey || (column >= first && column <= last);
        EXPECT_EQ(rig.attribute(25, column), isKey ? kKeys : kGeneral) << "column " << column;
    }
}

TEST(Search, InitialsPromptFieldAndKeyLine) {
    DialerWindowRig rig(kPeople);
    rig.keys().press("F3").type("ab");
    rig.run();
    // Seven blanks fill columns 3 to 9 and the 22 characters of the prompt 10 to 31, so the dots
    // stand at 32 and 37 around the field at 33 to 36. The AB is joined with + because directly
    // after \xFA its letters would be read as hex digits.
    std::string prompt = std::string(7, ' ') + "Search for Initials   \xFA" + "AB  " + "\xFA";
    prompt.resize(76, ' ');
    EXPECT_EQ(rig.text(20, 3, 76), prompt);
    EXPECT_EQ(rig.attribute(20, 3), kBar);
    EXPECT_EQ(rig.attribute(20, 32), kBar);
    for (int column = 33; column <= 36; ++column) EXPECT_EQ(rig.attribute(20, column), kEdit);
    EXPECT_EQ(rig.attribute(20, 37), kBar);
    // While the prompt is open, horizontal lines replace the entries above and below the bar.
    EXPECT_EQ(rig.text(19, 3, 76), std::string(76, nuv::cp437::kHorizontal));
    EXPECT_EQ(rig.text(21, 3, 76), std::string(76, nuv::cp437::kHorizontal));
    EXPECT_EQ(rig.modeWord(), "Init");
    ExpectSearchKeyLine(rig, false);
}

TEST(Search, TextPromptAndKeyLineOfferF4) {
    DialerWindowRig rig(kPeople);
    rig.keys().press("F4").type("sons");
    rig.run();
    // The shorter prompt ends at column 27, so the dots stand at 28 and 49 around a field of 20
    // characters at 29 to 48.
    std::string prompt =
        std::string(7, ' ') + "Search for Text   \xFA" + "SONS" + std::string(16, ' ') + "\xFA";
    prompt.resize(76, ' ');
    EXPECT_EQ(rig.text(20, 3, 76), prompt);
    for (int column = 29; column <= 48; ++column) EXPECT_EQ(rig.attribute(20, column), kEdit);
    EXPECT_EQ(rig.modeWord(), "Text");
    ExpectSearchKeyLine(rig, true);
}

TEST(Search, NothingFoundBeepsAndPromptsAgainWithTheKeyKept) {
    DialerWindowRig rig(kPeople);
    rig.keys().press("F3").type("qq").press("Enter");
    rig.run();
    EXPECT_EQ(rig.beeps(), 1);
    // The PC timer divides its clock of about 1193182 Hz by a whole number, so 800 Hz is not met
    // exactly; a divisor of 1491, for example, gives about 800.26.
    EXPECT_NEAR(rig.rig.speaker().tones()[0].hertz, 800, 5);
    EXPECT_EQ(rig.text(20, 10, 28),
              "Search for Initials   \xFA"
              "QQ  \xFA");
    EXPECT_EQ(rig.modeWord(), "Init");
    EXPECT_EQ(rig.current(), 0);
    // The field is open again, with its text, for another try.
    EXPECT_EQ(rig.rig.screen().cursorColumn + 1, 33);
}

// The list is drawn again over the prompt, with the match on the bar and its neighbours around it,
// but the mode word and key line stay those of the search.
TEST(Search, FoundMatchWaitsWithTheSearchKeyLine) {
    DialerWindowRig rig(kPeople);
    rig.keys().press("F3").type("ab").press("Enter");
    rig.run();
    EXPECT_EQ(rig.modeWord(), "Init");
    EXPECT_EQ(rig.text(20, 4, 74), kPeople[1]);
    EXPECT_EQ(rig.text(19, 4, 74), kPeople[0]);
    EXPECT_EQ(rig.text(21, 4, 74), kPeople[2]);
    ExpectSearchKeyLine(rig, false);
}

TEST(Search, NewCommandClearsTheFieldAndPromptsAgain) {
    DialerWindowRig rig(kPeople);
    rig.keys().press("F4").type("sons").press("Enter").press("F4");
    rig.run();
    EXPECT_EQ(rig.text(20, 10, 40), "Search for Text   \xFA" + std::string(20, ' ') + "\xFA");
    // Opening a fresh field keeps the entry found before as the current one.
    EXPECT_EQ(rig.current(), 2);
}

TEST(Search, EnterDialsTheMatchAndTheSearchGoesOnFromIt) {
    DialerWindowRig rig(kPeople);
    // The first Enter ends the field and finds entry 1, the second dials it, and Down then
    // searches on from 1 to 3.
    rig.keys().press("F3").type("ab").press("Enter").press("Enter").press("Down");
    rig.run();
    ASSERT_EQ(rig.program.dialledEntries.size(), 1u);
    EXPECT_EQ(rig.program.dialledEntries[0], kPeople[1]);
    EXPECT_EQ(rig.current(), 3);
    ExpectSearchKeyLine(rig, false);
}

TEST(Search, F5AndF6InTheFieldToggleAndKeepTheText) {
    DialerWindowRig rig(kPeople);
    rig.keys().press("F3").type("ab").press("F5").press("F6");
    rig.run();
    EXPECT_EQ(rig.settings().MatchCase, -1);
    EXPECT_EQ(rig.settings().LogCall, -1);
    EXPECT_EQ(rig.text(15, 69, 2), "cl");
    // The key was folded as it was typed and keeps its capitals, although F5 has since switched to
    // exact case.
    EXPECT_EQ(rig.text(20, 33, 4), "AB  ");
    EXPECT_EQ(rig.rig.screen().cursorColumn + 1, 33);
}

TEST(Search, EscGoesBackToTheListAndBrowseKeyLine) {
    DialerWindowRig rig(kPeople);
    rig.keys().press("F3").type("ab").press("Enter").press("Esc");
    rig.run();
    EXPECT_EQ(rig.modeWord(), "View");
    EXPECT_EQ(rig.text(25, 3, 6), "F1:Hlp");
    EXPECT_EQ(rig.text(20, 4, 74), kPeople[1]);
    EXPECT_EQ(rig.text(19, 4, 74), kPeople[0]);
}

TEST(Search, EscInTheFieldLeavesTheCurrentEntryAlone) {
    DialerWindowRig rig(kPeople);
    // Down moves to entry 1 before the search, so the last Down reaches 2 only if Esc left the
    // current entry at 1.
    rig.keys().press("Down").press("F3").type("qq").press("Esc").press("Down");
    rig.run();
    EXPECT_EQ(rig.current(), 2);
    EXPECT_EQ(rig.modeWord(), "View");
}

TEST(Search, F10LeavesEverythingOnScreen) {
    DialerWindowRig rig(kPeople);
    rig.keys().press("F3").type("ab").press("F10");
    rig.run();
    // Back in the browse loop, which waits for the next key; nothing was redrawn.
    EXPECT_EQ(rig.modeWord(), "Init");
    ExpectSearchKeyLine(rig, false);
    EXPECT_EQ(rig.text(19, 3, 76), std::string(76, nuv::cp437::kHorizontal));
    EXPECT_EQ(rig.text(20, 33, 4), "AB  ");
}

TEST(Search, F10AfterAMatchThenAMoveRedrawsTheList) {
    DialerWindowRig rig(kPeople);
    rig.keys().press("F3").type("ab").press("Enter").press("F10").press("Down");
    rig.run();
    // Down is a plain browse step here, from 1 to 2; a search step would have gone on to the match
    // at 3.
    EXPECT_EQ(rig.current(), 2);
    EXPECT_EQ(rig.text(20, 4, 74), kPeople[2]);
    ExpectSearchKeyLine(rig, false);  // only a later command redraws the key line
}

// Unlike a search that found nothing, which keeps its key for another try, a search begun after
// Esc does not bring back the old key.
TEST(Search, EveryNewSearchStartsWithAnEmptyField) {
    DialerWindowRig rig(kPeople);
    rig.keys().press("F3").type("ab").press("Enter").press("Esc").press("F3");
    rig.run();
    EXPECT_EQ(rig.text(20, 33, 4), "    ");
}

}  // namespace
}  // namespace nuvtest::directory
