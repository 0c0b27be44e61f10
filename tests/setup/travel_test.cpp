// Moving through NUVC's form: the order of travel, the list fields, the two
// fields that hold the user back, F2 from any field and Esc.

#include <gtest/gtest.h>

#include <string>

#include "setup/setup_rig.h"
#include "support/nuv_files.h"

namespace {

using nuvtest::SetupRig;

constexpr uint8_t kNormal = 0x1B;  // the colour set's Highlight
constexpr uint8_t kActive = 0x79;  // and its Edit

struct FieldPlace {
    int row, column;
};
// Entry 0 is a filler, so that the index is the field's number. Fields 1 to 6 run down the left
// column, 7 to 12 the middle one and 13 to 15 the right one; 16 stands below them at row 21.
constexpr FieldPlace kPlaces[17] = {{0, 0},   {17, 18}, {18, 18}, {19, 18}, {20, 18}, {21, 18},
                                    {22, 18}, {17, 42}, {18, 42}, {19, 42}, {20, 42}, {21, 42},
                                    {22, 42}, {17, 67}, {18, 67}, {19, 67}, {21, 53}};

// The field whose first cell shows the active attribute (0: none).
int activeField(SetupRig& s) {
    // The loop does not stop at the first hit, so that a second highlighted field is reported too,
    // as when a field keeps its colour after being left.
    int found = 0;
    for (int f = 1; f <= 16; ++f) {
        if (s.attribute(kPlaces[f].row, kPlaces[f].column) == kActive) {
            EXPECT_EQ(found, 0) << "fields " << found << " and " << f << " both active";
            found = f;
        }
    }
    return found;
}

// Counts on the form starting in field 1: field 1 needs no press, field 7 needs six. To get past
// field 10 the frequency in the file must be at least 50.
void downTo(SetupRig& s, int field) {
    for (int f = 1; f < field; ++f) s.keys().press("Down");
}

TEST(SetupTravel, EnterDownAndUpGoRoundTheSixteenFields) {
    // Goes one step beyond a full round: 16 steps end in field 1 and 17 in field 2 (17 % 16 + 1).
    // Down and Enter alternate, so both must move the same way.
    for (int steps = 0; steps <= 17; ++steps) {
        SetupRig s;
        for (int i = 0; i < steps; ++i) s.keys().press(i % 2 ? "Enter" : "Down");
        ASSERT_TRUE(s.run().inputExhausted);
        EXPECT_EQ(activeField(s), steps % 16 + 1) << steps << " steps";
    }
    SetupRig up;
    up.keys().press("Up");
    ASSERT_TRUE(up.run().inputExhausted);
    EXPECT_EQ(activeField(up), 16);
    SetupRig back;
    // Up from field 1 wraps to 16, and Enter from there wraps forward to 1 again.
    back.keys().press("Up").press("Enter");
    ASSERT_TRUE(back.run().inputExhausted);
    EXPECT_EQ(activeField(back), 1);
}

TEST(SetupTravel, OtherKeysStayInTheField) {
    SetupRig s;
    downTo(s, 7);
    s.keys().press("Tab").press("x").press("Left").press("F5");
    ASSERT_TRUE(s.run().inputExhausted);
    EXPECT_EQ(activeField(s), 7);
}

// The shown text includes the blanks that fill the field's cells; the stored text is the value as
// decoded from the file.
struct ListCase {
    int field;
    const char* start;  // the stored text, or ComPort's number
    int presses;
    const char* shown;
    const char* stored;
};

// For field 13 the value must be a number, since std::stoi throws on other text. A field not
// listed here leaves the settings unchanged.
nuv::Settings withListValue(int field, const std::string& value) {
    nuv::Settings settings = nuvtest::ColourSetSettings();
    if (field == 9) settings.LogType = value;
    if (field == 13) settings.ComPort = static_cast<int16_t>(std::stoi(value));
    if (field == 14) settings.BaudRate = value;
    if (field == 15) settings.DialCommand = value;
    return settings;
}

// Must name the same member as withListValue for each field; whatever is not 9, 13 or 14 is read
// as the dial command.
std::string storedListValue(const nuv::Settings& settings, int field) {
    if (field == 9) return settings.LogType;
    if (field == 13) return std::to_string(settings.ComPort);
    if (field == 14) return settings.BaudRate;
    return settings.DialCommand;
}

TEST(SetupTravel, EachSpaceMovesAListFieldOneStep) {
    // The lists treat unknown values differently. An unknown log type or baud rate, "Some" or
    // "110", stays put under Space. Port 0 shows as "Com?" and steps into the list for good: five
    // presses go 1, 2, 3, 4, 1. A dial command other than "ATDT" shows as Pulse, so "ATDX" steps
    // to Tone, yet is stored unchanged if Space is not pressed.
    const ListCase cases[] = {
        {9, "Both", 1, "Loc.", "Loc."},   {9, "Both", 2, "LDst", "LDst"},
        {9, "Both", 3, "Both", "Both"},   {9, "Some", 2, "Some", "Some"},
        {13, "0", 1, "Com1 ", "1"},       {13, "0", 2, "Com2 ", "2"},
        {13, "0", 4, "Com4 ", "4"},       {13, "0", 5, "Com1 ", "1"},  // Com? cannot come back
        {13, "0", 0, "Com? ", "0"},       {14, "9600", 1, "300  ", "300"},
        {14, "300", 1, "1200 ", "1200"},  {14, "1200", 3, "300  ", "300"},
        {14, "1200", 4, "1200 ", "1200"}, {14, "110", 1, "110  ", "110"},
        {15, "ATDT", 1, "Pulse", "ATDP"}, {15, "ATDT", 2, "Tone ", "ATDT"},
        {15, "ATDX", 1, "Tone ", "ATDT"}, {15, "ATDX", 0, "Pulse", "ATDX"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " from " << c.start << ", "
                                        << c.presses << " presses");
        // The same script runs on two rigs: one stops in the field, where the highlight can be
        // checked, the other goes on to Esc, which writes the file.
        auto script = [&](SetupRig& s) {
            s.writeSettings(withListValue(c.field, c.start));
            downTo(s, c.field);
            for (int i = 0; i < c.presses; ++i) s.keys().press("Space");
        };
        SetupRig s;
        script(s);
        ASSERT_TRUE(s.run().inputExhausted);
        const FieldPlace& at = kPlaces[c.field];
        // Log Type is four cells wide and the other three lists five; each of these cells must be
        // highlighted, not just the first.
        int cells = c.field == 9 ? 4 : 5;
        EXPECT_EQ(s.rig.text(at.row, at.column, cells), std::string(c.shown).substr(0, cells));
        for (int col = at.column; col < at.column + cells; ++col) {
            EXPECT_EQ(s.attribute(at.row, col), kActive) << "column " << col;
        }

        SetupRig saved;
        script(saved);
        saved.keys().press("Esc");
        ASSERT_FALSE(saved.run().inputExhausted);
        EXPECT_EQ(storedListValue(saved.storedSettings(), c.field), c.stored);
    }
}

TEST(SetupTravel, ToneFreqBelowFiftyHoldsTheUserInTheField) {
    SetupRig s;
    downTo(s, 10);
    // 20 is under the limit, so all four ways out are refused: Enter, Up, F2 and Esc. The missing
    // file shows that Esc did not leave the program.
    s.keys().press("Alt+C").type("20").press("Enter").press("Up").press("F2").press("Esc");
    ASSERT_TRUE(s.run().inputExhausted);
    EXPECT_EQ(activeField(s), 10);
    EXPECT_EQ(s.rig.text(20, 42, 4), "20  ");
    EXPECT_FALSE(s.configExists());
    EXPECT_EQ(s.attribute(23, 67), kNormal);  // F2 ran no capture

    SetupRig passes;
    downTo(passes, 10);
    // The refused 20 can be cleared and typed again, and 50 itself is accepted: the limit is
    // inclusive.
    passes.keys().press("Alt+C").type("20").press("Enter").press("Alt+C").type("50");
    passes.keys().press("Enter");
    ASSERT_TRUE(passes.run().inputExhausted);
    EXPECT_EQ(activeField(passes), 11);
    EXPECT_EQ(passes.rig.text(20, 42, 4), "50  ");
    EXPECT_EQ(passes.attribute(20, 42), kNormal);
}

TEST(SetupTravel, F2FromAnyFieldCapturesAndGoesToFieldOne) {
    // The fields are three lists from different columns and the text field 16, each needing its
    // highlight removed before the form goes back to field 1.
    for (int field : {7, 9, 13, 16}) {
        SCOPED_TRACE(field);
        SetupRig s;
        downTo(s, field);
        s.keys().press("F2").press("Alt+Space");
        ASSERT_TRUE(s.run().inputExhausted);
        EXPECT_EQ(activeField(s), 1);
        const FieldPlace& left = kPlaces[field];
        EXPECT_EQ(s.attribute(left.row, left.column), kNormal);
        EXPECT_EQ(s.rig.text(23, 62, 16), "Mask 08  Scan 39");
    }
}

TEST(SetupTravel, ColoursEditedInTheFormTakeEffectAtTheNextStart) {
    SetupRig s;
    // The last Down leaves field 2, as its first cell would otherwise have the Edit colour and say
    // nothing about Highlight.
    s.keys().press("Down").press("Alt+C").type("112").press("Down");
    ASSERT_TRUE(s.run().inputExhausted);
    EXPECT_EQ(activeField(s), 3);
    EXPECT_EQ(s.rig.text(18, 18, 3), "112");
    EXPECT_EQ(s.attribute(18, 18), kNormal);
    EXPECT_EQ(s.attribute(16, 4), kNormal);  // the "Color" caption
    EXPECT_EQ(s.attribute(17, 42), kNormal);

    // The run before ended without Esc and stored nothing, so the edit is typed again and saved
    // this time.
    s.keys().press("Down").press("Alt+C").type("112").press("Esc");
    ASSERT_FALSE(s.run().inputExhausted) << s.text(14, 25);
    EXPECT_EQ(s.storedSettings().ColorHighlight, 112);
    // Each run starts the program anew on the same disk, so this one reads 112, which is 70h, from
    // the file.
    ASSERT_TRUE(s.run().inputExhausted);
    // Captions and two fields at rest. Field 1 is left out because it is active at the start and
    // so has the Edit colour.
    for (auto [row, column] : {std::pair{16, 4}, {16, 26}, {23, 53}, {18, 18}, {17, 42}}) {
        EXPECT_EQ(s.attribute(row, column), 0x70) << row << "," << column;
    }
}

}  // namespace
