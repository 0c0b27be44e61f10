/*
 * Feeds byte strings, as terminals send them, into a TerminalKeyboard attached to a machine with
 * its BIOS, and checks what a program on that machine would read. Each key is observed twice: as
 * scan codes reported to the rig's observer, and as key codes fetched through INT 16h once INT 09h
 * has filled the BIOS buffer. Two tables of cases cover terminals without and with the progressive
 * protocol, and single tests cover pastes, focus, timing and random bytes. Time is virtual, so
 * received bytes take effect fully only after the clock has been advanced and the machine
 * serviced.
 */
#include "host/terminal/terminal_keyboard.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"
#include "support/bios_machine.h"
#include "virtual/virtual_event_loop.h"

namespace pc {
namespace {

using Codes = std::vector<uint8_t>;
using KeyCodes = std::vector<int>;

// A machine with its BIOS, typed on through a TerminalKeyboard.
struct KeyRig : nuvtest::BiosMachine {
    // Built from the base class's machine, which exists before the members of this struct do.
    TerminalKeyboard keyboard;
    // Grows over the rig's whole life and is not cleared between calls to type(), so a test that
    // types twice finds the codes of both.
    Codes scanCodes;

    // The observer captures this rig's address, so a rig has to stay where it was built.
    explicit KeyRig(KeyDecoderOptions options = {}) : keyboard(machine, std::move(options)) {
        keyboard.setObserver([this](const KeyEvent&, const Codes& codes) {
            scanCodes.insert(scanCodes.end(), codes.begin(), codes.end());
        });
    }

    // Lets the keyboard controller hand every queued scan code to INT 09h,
    // with time enough for a lone Esc to count as the Esc key.
    void settle() {
        // Both conditions are needed: the controller may be idle while the decoder still holds an
        // Esc or part of a sequence that has yet to time out. The limit of 2000 rounds, 2 seconds
        // of virtual time, ends the loop even if one of them never settles.
        for (int i = 0; i < 2000 && (!machine.keyboard().idle() || keyboard.decoder().holding());
             ++i) {
            clock.advance(kMillisecond);
            machine.service();
        }
    }

    // Equal head and tail pointers mean an empty buffer. Reading them from the BIOS data area asks
    // without the risk of waiting that INT 16h 00h brings.
    bool keyWaiting() {
        Memory& mem = machine.memory();
        return mem.read16(bda::linear(bda::kKeyboardHead)) !=
               mem.read16(bda::linear(bda::kKeyboardTail));
    }

    // What GetKey would return for each key in the BIOS buffer (INT 16h 00h,
    // which passes over the words of keys an 84-key keyboard lacks).
    KeyCodes readKeyCodes() {
        KeyCodes out;
        while (keyWaiting()) {
            Registers r;
            r.ax = 0x0000;
            try {
                // The buffer may hold nothing but words this service passes over, such as the one
                // for F11. The call then has no key to return, and InputExhausted ends the reading
                // with the codes collected so far.
                machine.interrupt(0x16, r);
            } catch (const InputExhausted&) {
                break;
            }
            // AL holds the character and AH the scan code. A key without a character is given as
            // its negated scan code, so F1 with AX = 3B00h becomes -59, while Enter with AX =
            // 1C0Dh becomes 13.
            uint8_t character = r.ax & 0xFF;
            out.push_back(character != 0 ? character : -(r.ax >> 8));
        }
        return out;
    }

    // Returns just the keys read after these bytes. Modifiers the bytes leave pressed stay down
    // for the next call, which the focus test relies on.
    KeyCodes type(std::string_view bytes) {
        keyboard.receive(bytes);
        settle();
        return readKeyCodes();
    }

    // The low four bits are right Shift (1), left Shift (2), Ctrl (4) and Alt (8); the tests mask
    // with 0Fh to leave out the lock states above them.
    uint8_t shiftFlags() { return machine.memory().read8(bda::linear(bda::kShiftFlags)); }
};

// For input in which the terminal itself reports presses and releases; a default KeyDecoderOptions
// serves the plain sequences.
KeyDecoderOptions protocolOptions() {
    KeyDecoderOptions options;
    options.keyboardFlags = keyboard_flags::kAll;
    return options;
}

// One key or short text and what it must give. The terminal and name serve as labels for failures;
// an empty keyCodes means that nothing reaches a program reading through INT 16h 00h.
struct KeyCase {
    const char* terminal;
    const char* name;
    std::string bytes;
    Codes scanCodes;
    KeyCodes keyCodes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in KeyCase's namespace.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.terminal << " " << c.name;
}

class TerminalKeyTable : public ::testing::TestWithParam<KeyCase> {};

// Every case gets a fresh rig, so no modifier or buffered key carries over. The flags are checked
// last because a missing release would not show in the key codes of a single key.
TEST_P(TerminalKeyTable, GivesTheScanCodesAndKeyCodesOfAPcKeyboard) {
    const KeyCase& c = GetParam();
    KeyRig rig;
    KeyCodes got = rig.type(c.bytes);
    EXPECT_EQ(rig.scanCodes, c.scanCodes);
    EXPECT_EQ(got, c.keyCodes);
    EXPECT_EQ(rig.shiftFlags() & 0x0F, 0) << "a modifier stayed down";
}

// A release is the press code plus 80h, and grey keys have E0h before both. Plain terminals send
// no modifier events, so the presses and releases around a key must be made up: Ctrl+Home is 1D,
// E0 47, E0 C7, 9D and reads as scan code 77h, or -119. A character without a key of its own is
// typed as its code page number with Alt on the keypad: the box line is 196, so 4F, 49, 4D for 1,
// 9, 6.
const KeyCase kLegacyKeys[] = {
    {"any", "Enter", "\r", {0x1C, 0x9C}, {13}},
    {"any", "lone Esc", "\x1b", {0x01, 0x81}, {27}},
    {"any", "Backspace (DEL)", "\x7f", {0x0E, 0x8E}, {8}},
    {"vt100", "Backspace (BS)", "\b", {0x0E, 0x8E}, {8}},
    {"any", "Tab", "\t", {0x0F, 0x8F}, {9}},
    {"any",
     "letters digits punctuation",
     "aZ1!",
     {0x1E, 0x9E, 0x2A, 0x2C, 0xAC, 0xAA, 0x02, 0x82, 0x2A, 0x02, 0x82, 0xAA},
     {97, 90, 49, 33}},
    {"any", "Y and y", "Yy", {0x2A, 0x15, 0x95, 0xAA, 0x15, 0x95}, {89, 121}},
    {"any", "Space", " ", {0x39, 0xB9}, {32}},
    {"any", "Ctrl+C", "\x03", {0x1D, 0x2E, 0xAE, 0x9D}, {3}},
    {"xterm", "F1", "\x1bOP", {0x3B, 0xBB}, {-59}},
    {"xterm", "F4", "\x1bOS", {0x3E, 0xBE}, {-62}},
    {"xterm", "F5", "\x1b[15~", {0x3F, 0xBF}, {-63}},
    {"xterm", "F10", "\x1b[21~", {0x44, 0xC4}, {-68}},
    {"xterm", "F11 (not in the original read service)", "\x1b[23~", {0x57, 0xD7}, {}},
    {"xterm", "Up (application mode)", "\x1bOA", {0xE0, 0x48, 0xE0, 0xC8}, {-72}},
    {"xterm", "Down (normal mode)", "\x1b[B", {0xE0, 0x50, 0xE0, 0xD0}, {-80}},
    {"xterm", "Left", "\x1bOD", {0xE0, 0x4B, 0xE0, 0xCB}, {-75}},
    {"xterm", "Right", "\x1b[C", {0xE0, 0x4D, 0xE0, 0xCD}, {-77}},
    {"xterm", "Home", "\x1bOH", {0xE0, 0x47, 0xE0, 0xC7}, {-71}},
    {"xterm", "End", "\x1b[F", {0xE0, 0x4F, 0xE0, 0xCF}, {-79}},
    {"xterm", "PgUp", "\x1b[5~", {0xE0, 0x49, 0xE0, 0xC9}, {-73}},
    {"xterm", "PgDn", "\x1b[6~", {0xE0, 0x51, 0xE0, 0xD1}, {-81}},
    {"xterm", "Ins", "\x1b[2~", {0xE0, 0x52, 0xE0, 0xD2}, {-82}},
    {"xterm", "Del", "\x1b[3~", {0xE0, 0x53, 0xE0, 0xD3}, {-83}},
    {"xterm", "Ctrl+Home", "\x1b[1;5H", {0x1D, 0xE0, 0x47, 0xE0, 0xC7, 0x9D}, {-119}},
    {"xterm", "Ctrl+End", "\x1b[1;5F", {0x1D, 0xE0, 0x4F, 0xE0, 0xCF, 0x9D}, {-117}},
    {"xterm", "Shift+Tab", "\x1b[Z", {0x2A, 0x0F, 0x8F, 0xAA}, {-15}},
    {"xterm", "Shift+F1", "\x1b[1;2P", {0x2A, 0x3B, 0xBB, 0xAA}, {-84}},
    {"xterm", "Ctrl+F10", "\x1b[21;5~", {0x1D, 0x44, 0xC4, 0x9D}, {-103}},
    {"xterm", "Alt+R", "\x1br", {0x38, 0x13, 0x93, 0xB8}, {-19}},
    {"xterm",
     "Alt+C",
     "\x1b"
     "c",
     {0x38, 0x2E, 0xAE, 0xB8},
     {-46}},
    {"xterm",
     "Alt+Shift+C",
     "\x1b"
     "C",
     {0x38, 0x2A, 0x2E, 0xAE, 0xAA, 0xB8},
     {-46}},
    {"xterm", "Alt+Space", "\x1b ", {0x38, 0x39, 0xB9, 0xB8}, {32}},
    {"xterm", "Alt+Enter", "\x1b\r", {0x38, 0x1C, 0x9C, 0xB8}, {-28}},
    {"xterm", "Esc then Esc", "\x1b\x1b", {0x01, 0x81, 0x01, 0x81}, {27, 27}},
    {"xterm", "keypad Enter (application keypad)", "\x1bOM", {0xE0, 0x1C, 0xE0, 0x9C}, {13}},
    {"xterm", "keypad 7 (application keypad)", "\x1bOw", {0x08, 0x88}, {55}},
    {"tmux", "Home", "\x1b[1~", {0xE0, 0x47, 0xE0, 0xC7}, {-71}},
    {"tmux", "End", "\x1b[4~", {0xE0, 0x4F, 0xE0, 0xCF}, {-79}},
    {"tmux", "Home (SS3)", "\x1bOH", {0xE0, 0x47, 0xE0, 0xC7}, {-71}},
    {"tmux", "End (SS3)", "\x1bOF", {0xE0, 0x4F, 0xE0, 0xCF}, {-79}},
    {"tmux", "Ctrl+Home", "\x1b[1;5H", {0x1D, 0xE0, 0x47, 0xE0, 0xC7, 0x9D}, {-119}},
    {"tmux", "Ctrl+End (tilde form)", "\x1b[4;5~", {0x1D, 0xE0, 0x4F, 0xE0, 0xCF, 0x9D}, {-117}},
    {"tmux", "Ctrl+A (extended keys)", "\x1b[27;5;97~", {0x1D, 0x1E, 0x9E, 0x9D}, {1}},
    {"linux", "F1", "\x1b[[A", {0x3B, 0xBB}, {-59}},
    {"linux", "F5", "\x1b[[E", {0x3F, 0xBF}, {-63}},
    {"linux", "Shift+F3", "\x1b[25~", {0x2A, 0x3D, 0xBD, 0xAA}, {-86}},
    {"linux", "Up", "\x1b[A", {0xE0, 0x48, 0xE0, 0xC8}, {-72}},
    {"linux", "keypad 5", "\x1b[G", {0x4C, 0xCC}, {-76}},
    {"rxvt", "Home", "\x1b[7~", {0xE0, 0x47, 0xE0, 0xC7}, {-71}},
    {"rxvt", "End", "\x1b[8~", {0xE0, 0x4F, 0xE0, 0xCF}, {-79}},
    {"rxvt", "F1", "\x1b[11~", {0x3B, 0xBB}, {-59}},
    {"rxvt", "Ctrl+Home", "\x1b[7^", {0x1D, 0xE0, 0x47, 0xE0, 0xC7, 0x9D}, {-119}},
    {"rxvt", "Ctrl+End", "\x1b[8^", {0x1D, 0xE0, 0x4F, 0xE0, 0xCF, 0x9D}, {-117}},
    {"rxvt", "Shift+Up", "\x1b[a", {0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xAA}, {-72}},
    {"rxvt", "Ctrl+Left", "\x1bOd", {0x1D, 0xE0, 0x4B, 0xE0, 0xCB, 0x9D}, {-115}},
    {"rxvt", "Shift+Del", "\x1b[3$", {0x2A, 0xE0, 0x53, 0xE0, 0xD3, 0xAA}, {-83}},
    // Alt with grey keys gives codes the original read service skips, as on a PC.
    {"rxvt", "Alt+Up (Esc prefix)", "\x1b\x1b[A", {0x38, 0xE0, 0x48, 0xE0, 0xC8, 0xB8}, {}},
    {"utf-8",
     "e acute, typed as Alt+130 on the keypad",
     "\xc3\xa9",
     {0x38, 0x4F, 0xCF, 0x51, 0xD1, 0x52, 0xD2, 0xB8},
     {130}},
    {"utf-8", "u umlaut", "\xc3\xbc", {0x38, 0x4F, 0xCF, 0x50, 0xD0, 0x49, 0xC9, 0xB8}, {129}},
    {"utf-8",
     "box drawing character",
     "\xe2\x94\x80",
     {0x38, 0x4F, 0xCF, 0x49, 0xC9, 0x4D, 0xCD, 0xB8},
     {196}},
    {"utf-8", "Euro sign (not in the code page)", "\xe2\x82\xac", {}, {}},
    {"utf-8", "typographic quote", "\xe2\x80\x99", {0x28, 0xA8}, {39}},
};
INSTANTIATE_TEST_SUITE_P(Legacy, TerminalKeyTable, ::testing::ValuesIn(kLegacyKeys));

// The progressive keyboard protocol (kitty, foot, WezTerm, Ghostty) reports
// presses and releases of every key, the modifier keys too.
class ProtocolKeyTable : public ::testing::TestWithParam<KeyCase> {};

// Here the modifiers go down and up because the input says so, so every case that presses one must
// also contain its release, or the last check fails.
TEST_P(ProtocolKeyTable, GivesTheRealPressesAndReleases) {
    const KeyCase& c = GetParam();
    KeyRig rig(protocolOptions());
    KeyCodes got = rig.type(c.bytes);
    EXPECT_EQ(rig.scanCodes, c.scanCodes);
    EXPECT_EQ(got, c.keyCodes);
    EXPECT_EQ(rig.shiftFlags() & 0x0F, 0) << "a modifier stayed down";
}

// The number after the semicolon is one more than the sum of Shift (1), Alt (2) and Ctrl (4);
// after a colon, 2 marks a repeat and 3 a release. So 32;3:3u is Space released with Alt down. In
// the slash case the held Shift is lifted around the press of 35h, since that key gives a slash
// without Shift on the PC, and is then put back until its own release arrives.
const KeyCase kProtocolKeys[] = {
    {"kitty",
     "Alt+Space",
     "\x1b[57443;3u\x1b[32;3u\x1b[32;3:3u\x1b[57443;3:3u",
     {0x38, 0x39, 0xB9, 0xB8},
     {32}},
    {"kitty", "bare left Shift", "\x1b[57441;2u\x1b[57441;2:3u", {0x2A, 0xAA}, {}},
    {"kitty",
     "bare right Ctrl and right Alt",
     "\x1b[57448;5u\x1b[57448;5:3u\x1b[57449;3u\x1b[57449;3:3u",
     {0xE0, 0x1D, 0xE0, 0x9D, 0xE0, 0x38, 0xE0, 0xB8},
     {}},
    {"kitty",
     "Alt held long enough to repeat",
     "\x1b[57443;3u\x1b[57443;3:2u\x1b[57443;3:3u",
     {0x38, 0x38, 0xB8},
     {}},
    {"kitty",
     "Ctrl+C",
     "\x1b[57442;5u\x1b[99;5u\x1b[99;5:3u\x1b[57442;5:3u",
     {0x1D, 0x2E, 0xAE, 0x9D},
     {3}},
    {"kitty",
     "Shift+a with its text",
     "\x1b[57441;2u\x1b[97:65;2;65u\x1b[97;2:3u\x1b[57441;2:3u",
     {0x2A, 0x1E, 0x9E, 0xAA},
     {65}},
    {"kitty", "Enter", "\x1b[13u\x1b[13;1:3u", {0x1C, 0x9C}, {13}},
    {"kitty", "Esc (no timeout needed)", "\x1b[27u\x1b[27;1:3u", {0x01, 0x81}, {27}},
    {"kitty", "F1", "\x1b[P\x1b[1;1:3P", {0x3B, 0xBB}, {-59}},
    {"kitty",
     "Ctrl+Home",
     "\x1b[57442;5u\x1b[1;5H\x1b[1;5:3H\x1b[57442;5:3u",
     {0x1D, 0xE0, 0x47, 0xE0, 0xC7, 0x9D},
     {-119}},
    {"kitty",
     "a slash typed with Shift on another layout",
     "\x1b[57441;2u\x1b[55:47;2;47u\x1b[55;2:3u\x1b[57441;2:3u",
     {0x2A, 0xAA, 0x35, 0x2A, 0xB5, 0xAA},
     {47}},
    {"kitty", "Caps Lock is left to the terminal", "\x1b[57358u\x1b[57358;65:3u", {}, {}},
};
INSTANTIATE_TEST_SUITE_P(Progressive, ProtocolKeyTable, ::testing::ValuesIn(kProtocolKeys));

// Left Alt (8) and left Shift (2) go down without a release, giving 0Ah. The releases would go to
// another window, so the focus-out report ESC [ O has to let go of both.
TEST(TerminalKeyboard, WindowLosingTheFocusLetsGoOfHeldKeys) {
    KeyRig rig(protocolOptions());
    rig.type("\x1b[57443;3u\x1b[57441;4u");
    EXPECT_EQ(rig.shiftFlags() & 0x0F, 0x0A);
    rig.type("\x1b[O");
    EXPECT_EQ(rig.shiftFlags() & 0x0F, 0);
}

// The CR LF pair gives one Enter, not two, and the Esc inside the paste types nothing, yet the end
// marker right behind it is still recognised.
TEST(TerminalKeyboard, BracketedPasteTypesTheTextWithLineBreaksAsEnter) {
    KeyRig rig;
    KeyCodes got = rig.type("\x1b[200~Hi\r\nx\x1b\x1b[201~");
    EXPECT_EQ(got, (KeyCodes{72, 105, 13, 120}));
}

// An entry in terminalKeys must win over the built-in reading of the same bytes, so the result is
// F10's scan code 44h, read as -68, and not the character 8.
TEST(TerminalKeyboard, TerminalDescriptionSequencesTakePrecedence) {
    // vt100's F10 looks like the application keypad's 8 elsewhere.
    KeyDecoderOptions options;
    options.terminalKeys = {{"\x1bOx", pc_key::functionKey(10), {}}};
    KeyRig rig(options);
    EXPECT_EQ(rig.type("\x1bOx"), (KeyCodes{-68}));
}

TEST(TerminalKeyboard, LoneEscReachesAWaitingProgramWithinTheTimeout) {
    // A program waits in INT 16h 00h; Esc arrives and nothing follows it.
    struct Forever : VirtualInput {
        // An input that is never due yet not exhausted keeps INT 16h waiting, where without it the
        // wait could end in InputExhausted before the Esc is released. It is declared before the
        // rig, so it outlives the event loop that points to it.
        Nanos due(Nanos, WaitReason) override { return kNever; }
        void fire() override {}
        bool exhausted() const override { return false; }
    } forever;
    KeyRig rig;
    rig.events.addInput(&forever);
    rig.keyboard.receive("\x1b");
    EXPECT_EQ(rig.keyboard.nextEventTime(), 50 * kMillisecond);
    Registers r;
    r.ax = 0;
    rig.machine.interrupt(0x16, r);
    // Scan code 01h in AH and the character 1Bh in AL. The clock must have passed the 50 ms for
    // which a lone Esc is held, but not by so much that a user would notice.
    EXPECT_EQ(r.ax, 0x011B);
    EXPECT_GE(rig.clock.now(), 50 * kMillisecond);
    EXPECT_LT(rig.clock.now(), 100 * kMillisecond);
}

// The r comes after 10 ms, within the 50 ms hold, so the Esc turns into Alt and the key reads as
// R's scan code 13h, or -19, with no Esc before it.
TEST(TerminalKeyboard, EscFollowedQuicklyByAKeyIsAlt) {
    KeyRig rig;
    rig.keyboard.receive("\x1b");
    rig.clock.advance(10 * kMillisecond);
    rig.machine.service();
    rig.keyboard.receive("r");
    rig.settle();
    EXPECT_EQ(rig.readKeyCodes(), (KeyCodes{-19}));
}

// After the first part no scan code may have gone out, since an Esc sent early could not be taken
// back. The rest completes Ctrl+Home.
TEST(TerminalKeyboard, SequenceSplitAcrossReadsIsOneKey) {
    KeyRig rig;
    rig.keyboard.receive("\x1b[1;");
    rig.clock.advance(5 * kMillisecond);
    rig.machine.service();
    EXPECT_TRUE(rig.scanCodes.empty());
    EXPECT_EQ(rig.type("5H"), (KeyCodes{-119}));
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// The fixed seed makes a failure repeatable. Esc is in the alphabet twice to be drawn more often,
// and 80h and C3h make broken UTF-8. There is no 0 in it, so neither the start nor the end marker
// of a paste can arise, and the F1 at the end is not taken as pasted text.
TEST(TerminalKeyboard, GarbageLeavesNoModifierDownAndKeysWorkAfterIt) {
    KeyRig rig;
    std::mt19937 random(99);
    const std::string alphabet = "\x1b\x1b[O;5~1234HPZu\x80\xc3\r";
    for (int i = 0; i < 300; ++i) {
        std::string piece;
        for (int j = 0; j < 7; ++j) piece += alphabet[random() % alphabet.size()];
        rig.keyboard.receive(piece);
        // Pauses of 0 to 69 ms fall on both sides of the 50 ms hold, so some Escs time out and
        // others join the next piece.
        rig.clock.advance(static_cast<Nanos>(random() % 70) * kMillisecond);
        rig.machine.service();
        // Draining in about one round of three lets keys pile up in the BIOS buffer in between.
        if (random() % 3 == 0) {
            rig.settle();
            rig.readKeyCodes();
        }
    }
    rig.settle();
    rig.readKeyCodes();
    EXPECT_EQ(rig.shiftFlags() & 0x0F, 0);
    EXPECT_EQ(rig.type("\x1bOP"), (KeyCodes{-59}));
}

}  // namespace
}  // namespace pc
