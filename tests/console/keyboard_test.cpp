/*
 * Checks how console key input turns BIOS key words into key codes. The tests put words into the
 * BIOS buffer or press keys on the virtual keyboard, then read through GetKey or ReadKey. A
 * nonzero low byte gives the character, and a zero low byte gives the negated scan code.
 */
#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "console_rig.h"
#include "virtual/virtual_event_loop.h"

namespace nuv {
namespace {

using testing::ConsoleRig;

// The three buffered words must be gone before the wait starts, otherwise the result would be 'a'
// and not the typed 'z'.
TEST(ConsoleGetKey, DiscardsTypeAheadAndReturnsTheNextKey) {
    ConsoleRig rig;
    rig.bios.pushKey(0x1E61);  // a
    rig.bios.pushKey(0x3B00);  // F1
    rig.bios.pushKey(0x1C0D);  // Enter
    rig.keyboard.type("z");
    EXPECT_EQ(GetKey(rig.machine), 'z');
}

// 0x3B00 has a zero low byte, so the second result is -0x3B.
TEST(ConsoleReadKey, TakesTheTypedAheadKeysInOrder) {
    ConsoleRig rig;
    rig.bios.pushKey(0x1E61);
    rig.bios.pushKey(0x3B00);
    EXPECT_EQ(ReadKey(rig.machine), 'a');
    EXPECT_EQ(ReadKey(rig.machine), key_code::kF1);
}

TEST(ConsoleGetKey, EndsTheScriptWhenNoKeyIsLeft) {
    ConsoleRig rig;
    EXPECT_THROW(GetKey(rig.machine), pc::InputExhausted);
}

struct KeyCase {
    const char* name;
    KeyCode code;
};

class ConsoleKeyCodeTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ConsoleKeyCodeTest, CharacterCodeOrMinusScanCode) {
    ConsoleRig rig;
    rig.keyboard.press(GetParam().name);
    EXPECT_EQ(GetKey(rig.machine), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    ConsoleKeys, ConsoleKeyCodeTest,
    ::testing::Values(KeyCase{"Backspace", key_code::kBackspace}, KeyCase{"Tab", key_code::kTab},
                      KeyCase{"Enter", key_code::kEnter}, KeyCase{"Esc", key_code::kEsc},
                      KeyCase{"Space", key_code::kSpace}, KeyCase{"Y", 'Y'}, KeyCase{"y", 'y'},
                      KeyCase{"F1", key_code::kF1}, KeyCase{"F10", key_code::kF10},
                      KeyCase{"Home", key_code::kHome}, KeyCase{"Up", key_code::kUp},
                      KeyCase{"PgUp", key_code::kPgUp}, KeyCase{"Left", key_code::kLeft},
                      KeyCase{"Right", key_code::kRight}, KeyCase{"End", key_code::kEnd},
                      KeyCase{"Down", key_code::kDown}, KeyCase{"PgDn", key_code::kPgDn},
                      KeyCase{"Ins", key_code::kIns}, KeyCase{"Del", key_code::kDel},
                      KeyCase{"Ctrl+End", key_code::kCtrlEnd},
                      KeyCase{"Ctrl+Home", key_code::kCtrlHome}, KeyCase{"Alt+R", key_code::kAltR},
                      KeyCase{"Alt+C", key_code::kAltC}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores here, so "Ctrl+End" becomes
        // "CtrlEnd". The suffix keeps "y" apart from "Y" even where case is ignored.
        std::string name;
        for (const char* p = info.param.name; *p; ++p) {
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        }
        return name + (info.param.code == 'y' ? "_lower" : "");
    });

// A sign-extended low byte would make 0x82 negative and confuse it with a scan code.
TEST(ConsoleKeyCodeOf, HighCharactersStayPositive) {
    EXPECT_EQ(KeyCodeOf(0x0082), 0x82);
    EXPECT_EQ(KeyCodeOf(0x00FF), 255);
    EXPECT_EQ(KeyCodeOf(0x8500), -0x85);
}

}  // namespace
}  // namespace nuv
