// NUVC's field editors: numbers and how they are read, yes/no, the codes
// and the modem set-up text with its "AT" rule.

#include <gtest/gtest.h>

#include <string>

#include "setup/number_field.h"
#include "setup/setup_rig.h"
#include "support/nuv_files.h"

namespace {

using nuvtest::SetupRig;

// Attribute of the field being edited (121, the default Edit colour); a field that has been left
// shows 0x1B instead.
constexpr uint8_t kActive = 0x79;

TEST(SetupNumbers, TheEditedTextIsReadByTheNumberRule) {
    // Blanks are skipped even between sign and digits, so "- 5" is -5 and "7 5" is 75. The first
    // other character that cannot continue the number ends it: "1.5" gives 1, and the second sign
    // in "+-5" leaves 0. Results wrap to a signed 16-bit value: 70000 - 65536 = 4464 and 40000 -
    // 65536 = -25536.
    const std::pair<const char*, int> cases[] = {
        {"1E2", 1},        {"7 5", 75},    {"-5 ", -5},  {"   ", 0},
        {"+12", 12},       {"- 5", -5},    {"1.5", 1},   {"+-5", 0},
        {"-  ", 0},        {"9999", 9999}, {"0012", 12}, {"70000", 4464},  // cut to 16 bits
        {"40000", -25536},
    };
    for (auto [text, value] : cases) EXPECT_EQ(nuv::ReadNumber(text), value) << text;
}

TEST(SetupNumbers, TypedColoursAreStoredAsRead) {
    const std::pair<const char*, int> cases[] = {
        {"-5", -5}, {"1.5", 1}, {"a1b", 1}, {"1e2", 1}, {"999", 999}, {"", 0},
    };
    // Alt+C empties the field first, which is why typing nothing stores 0 and not the default 23.
    // "1e2" stores 1, not 12: the e ends the number instead of being dropped.
    for (auto [typed, stored] : cases) {
        SCOPED_TRACE(typed);
        SetupRig s;
        s.keys().press("Alt+C").type(typed).press("Enter").press("Esc");
        // False means Esc ended the program before the keys ran out. Stored settings can be
        // checked only after such a run, because the configuration is not written before Esc.
        ASSERT_FALSE(s.run().inputExhausted);
        EXPECT_EQ(s.storedSettings().ColorGeneral, stored);
    }
}

TEST(SetupNumbers, TheValueIsWrittenBackWithoutLeadingBlanks) {
    SetupRig s;
    // A blank cannot be typed here, but the cursor can step over one.
    s.keys().press("Alt+C").press("Right").type("5").press("Enter");
    ASSERT_TRUE(s.run().inputExhausted);
    // The emptied field holds a blank and then the typed 5, which reads as 5. Writing that 5 into
    // the first cell leaves the typed one beside it.
    EXPECT_EQ(s.rig.text(17, 18, 3), "55 ");  // the cell after the value keeps what was typed
    EXPECT_EQ(s.attribute(17, 18), 0x1B);

    SetupRig blankInside;
    // The cells hold "7 5", and the blank in the middle is skipped on reading, giving 75.
    blankInside.keys().press("Alt+C").type("7").press("Right").type("5").press("Esc");
    ASSERT_FALSE(blankInside.run().inputExhausted);
    EXPECT_EQ(blankInside.storedSettings().ColorGeneral, 75);
}

TEST(SetupYesNo, SpaceTogglesTheFlag) {
    for (int presses : {0, 1, 2, 3}) {
        SCOPED_TRACE(presses);
        SetupRig s;
        // Six steps down pass the six colour fields and land on Sys.Time, which starts as Y.
        for (int i = 0; i < 6; ++i) s.keys().press("Down");
        for (int i = 0; i < presses; ++i) s.keys().press("Space");
        s.keys().press("x");  // ignored
        ASSERT_TRUE(s.run().inputExhausted);
        EXPECT_EQ(s.rig.text(17, 42, 1), presses % 2 ? "N" : "Y");
        EXPECT_EQ(s.attribute(17, 42), kActive);
        s.keys().press("Esc");
        // The first run stopped on the open form so that its cells could be read. Storing needs a
        // run of its own, with Esc among the keys.
        SetupRig saved;
        for (int i = 0; i < 6; ++i) saved.keys().press("Down");
        for (int i = 0; i < presses; ++i) saved.keys().press("Space");
        saved.keys().press("Esc");
        ASSERT_FALSE(saved.run().inputExhausted);
        // A yes is stored as -1 and a no as 0.
        EXPECT_EQ(saved.storedSettings().SysTime, presses % 2 ? 0 : -1);
    }
}

TEST(SetupCodes, AnyCharactersAndNoBlanksAroundThem) {
    SetupRig s;
    // Ten steps down from field 1 reach Access Code; one more reaches L.Dist Code.
    for (int i = 0; i < 10; ++i) s.keys().press("Down");
    s.keys().press("Alt+C").type("  9,*#").press("Down").press("Alt+C").type("1-(").press("Esc");
    ASSERT_FALSE(s.run().inputExhausted);
    nuv::Settings stored = s.storedSettings();
    EXPECT_EQ(stored.AccessCode, "9,*#");
    EXPECT_EQ(stored.LDistCode, "1-(");
    // In the file the two codes are adjacent, each left-aligned and padded with blanks to six
    // characters.
    EXPECT_EQ(s.config().substr(65, 12), "9,*#  1-(   ");
}

// Relies on field 1 being active: Up wraps from there to the last field, 16.
void toInitialize(SetupRig& s) {
    s.keys().press("Up");
}

TEST(SetupModemInit, TextWithoutAtGetsItInFrontWithABeep) {
    SetupRig s;
    toInitialize(s);
    s.keys().type("dt").press("Enter");
    ASSERT_TRUE(s.run().inputExhausted);
    EXPECT_EQ(s.rig.text(21, 53, 25), "AT DT" + std::string(20, ' '));
    EXPECT_EQ(s.attribute(21, 53), kActive);  // field 16 is edited again
    ASSERT_EQ(s.rig.speaker().tones().size(), 1u);
    EXPECT_NEAR(s.rig.speaker().tones()[0].hertz, 500, 5);

    // Upper case appears during typing, but "AT " is added only when the field is left.
    SetupRig shown;
    toInitialize(shown);
    shown.keys().type("dt");
    ASSERT_TRUE(shown.run().inputExhausted);
    EXPECT_EQ(shown.rig.text(21, 53, 3), "DT ");

    SetupRig saved;
    toInitialize(saved);
    // Esc on the refused text does not end the program; it reopens the field with the "AT " form,
    // which Enter then accepts.
    saved.keys().type("dt").press("Esc").press("Enter");
    ASSERT_TRUE(saved.run().inputExhausted);
    EXPECT_EQ(saved.attribute(17, 18), kActive);  // field 1
    EXPECT_EQ(saved.attribute(21, 53), 0x1B);
    EXPECT_EQ(saved.rig.text(21, 53, 5), "AT DT");
}

TEST(SetupModemInit, AcceptedTextsGoToFieldOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},                                                    // blank is accepted
        {"atz", "ATZ"},                                              // upper case
        {"  ATX4", "  ATX4"},                                        // leading blanks stay
        {"ATDT&C1&D2S7=45V1Q0E0M1L2", "ATDT&C1&D2S7=45V1Q0E0M1L2"},  // all 25 cells
    };
    for (auto [typed, stored] : cases) {
        SCOPED_TRACE(typed);
        SetupRig s;
        toInitialize(s);
        s.keys().press("Alt+C").type(typed).press("Enter").press("Esc");
        ASSERT_FALSE(s.run().inputExhausted);
        EXPECT_EQ(s.storedSettings().ModemInit, stored);
        // Silence shows that the text passed at the first attempt, since a refusal beeps.
        EXPECT_TRUE(s.rig.speaker().tones().empty());
    }
}

TEST(SetupModemInit, EscWithARefusedTextEditsAgainAndThenStoresTheAtForm) {
    SetupRig s;
    toInitialize(s);
    s.keys().type("dt").press("Esc").press("Esc");
    ASSERT_FALSE(s.run().inputExhausted);
    EXPECT_EQ(s.storedSettings().ModemInit, "AT DT");
}

TEST(SetupModemInit, ATextTooLongForAtInFrontIsKeptAndRefused) {
    // With "AT " in front this would need 26 cells, one more than the field has.
    const std::string typed = "X4M1L2&C1&D2S7=45V1Q0E0";  // 23 characters
    SetupRig s;
    toInitialize(s);
    s.keys().type(typed).press("Enter");
    ASSERT_TRUE(s.run().inputExhausted);
    EXPECT_EQ(s.rig.text(21, 53, 25), typed + "  ");
    EXPECT_EQ(s.attribute(21, 53), kActive);
    EXPECT_EQ(s.rig.speaker().tones().size(), 1u);

    // 22 characters still fit behind "AT ".
    SetupRig fits;
    toInitialize(fits);
    // The first Enter is refused and adds "AT ", filling all 25 cells; the second accepts the
    // result, and Esc then stores it.
    fits.keys().type(typed.substr(0, 22)).press("Enter").press("Enter").press("Esc");
    ASSERT_FALSE(fits.run().inputExhausted);
    EXPECT_EQ(fits.storedSettings().ModemInit, "AT " + typed.substr(0, 22));
}

TEST(SetupModemInit, CtrlAResumesTheTextWhereTheCursorWas) {
    SetupRig s;
    toInitialize(s);
    // The X lands behind the Z. Had the cursor gone back to the first cell, overwriting would have
    // made the text "XTZ".
    s.keys().type("ATZ").press("Ctrl+A").type("X").press("Enter").press("Esc");
    ASSERT_FALSE(s.run().inputExhausted);
    EXPECT_EQ(s.storedSettings().ModemInit, "ATZX");
}

}  // namespace
