#include "host/session/session_keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/bios/bios_data_area.h"
#include "support/bios_machine.h"

namespace {

constexpr pc::FarPtr kWatch{0xC800, 0x0000};
constexpr pc::FarPtr kHook{0xC900, 0x0000};
constexpr uint8_t kSpace = 0x39;

struct KeyboardRig : nuvtest::BiosMachine {
    pc::SessionKeyboard keyboard{machine, {}};
    KeyboardRig() { keyboard.installWatch(kWatch); }

    // Lets the keyboard controller hand over every queued scan code.
    void settle() {
        for (int i = 0; i < 200 && !machine.keyboard().idle(); ++i) {
            clock.advance(pc::KeyboardController::kHoldTime);
            machine.service();
        }
        clock.advance(pc::KeyboardController::kHoldTime);
        machine.service();
    }
    // The foreground program reading every key, as the session's feeder does.
    std::string readAll() {
        std::string out;
        for (;;) {
            pc::Registers ready;
            ready.setAh(0x11);
            machine.interrupt(0x16, ready);
            out += keyboard.takeReady();
            if (ready.zero()) return out;
            uint16_t slot = machine.memory().read16(pc::bda::linear(pc::bda::kKeyboardHead));
            pc::Registers read;
            read.setAh(0x10);
            machine.interrupt(0x16, read);
            keyboard.wordTaken(slot);
        }
    }
    // A resident hook that swallows Alt+Space, as a hot-key handler does.
    void hookAltSpace() {
        pc::FarPtr previous = machine.vector(0x09);
        machine.bindHandler(kHook, [this, previous](pc::Registers& r) {
            uint8_t code = machine.in(0x60);
            uint8_t shift = machine.memory().read8(pc::bda::linear(pc::bda::kShiftFlags));
            if (code == kSpace && (shift & 0x0F) == 0x08) {
                machine.out(0x20, 0x20);
                return;
            }
            machine.jumpTo(previous, r);
        });
        machine.setVector(0x09, kHook);
    }
};

TEST(SessionKeyboard, TypedBytesReachTheProgramExactlyAndInOrder) {
    KeyboardRig rig;
    // Keys, an escape sequence, a mouse report (no BIOS word) and UTF-8 text.
    const std::string typed = "ab\x1b[A\x1b[<0;12;5Mz\xc3\xa9\r";
    rig.keyboard.receive(typed);
    rig.settle();
    EXPECT_EQ(rig.readAll(), typed);
}

TEST(SessionKeyboard, NothingIsForwardedBeforeTheProgramReadsTheKey) {
    KeyboardRig rig;
    rig.keyboard.receive("q\x1b[<0;1;1M");
    rig.settle();
    EXPECT_EQ(rig.keyboard.takeReady(), "");
    EXPECT_EQ(rig.readAll(), "q\x1b[<0;1;1M");
}

TEST(SessionKeyboard, SwallowedHotKeyIsDroppedOthersPass) {
    KeyboardRig rig;
    rig.hookAltSpace();
    rig.keyboard.receive("a\x1b b");
    rig.settle();
    EXPECT_EQ(rig.readAll(), "ab");
    // Alt+Ctrl+Space does not match the hot key exactly: its bytes pass.
    rig.keyboard.receive(std::string("\x1b") + std::string(1, '\0'));
    rig.settle();
    EXPECT_EQ(rig.readAll(), std::string("\x1b") + std::string(1, '\0'));
}

TEST(SessionKeyboard, KeysTypedIntoTheWindowNeverReachTheProgram) {
    KeyboardRig rig;
    rig.keyboard.setWindowUp(true);
    rig.keyboard.receive("xy\x1b[B");
    rig.settle();
    // The window reads them.
    for (int i = 0; i < 3; ++i) {
        pc::Registers read;
        read.setAh(0x10);
        rig.machine.interrupt(0x16, read);
    }
    rig.keyboard.setWindowUp(false);
    rig.keyboard.receive("k");
    rig.settle();
    EXPECT_EQ(rig.readAll(), "k");
}

TEST(SessionKeyboard, BracketedPasteGoesPastTheKeyboard) {
    KeyboardRig rig;
    rig.hookAltSpace();
    const std::string paste = "\x1b[200~pasted \x1b text\x1b[201~";
    rig.keyboard.receive(paste);
    EXPECT_EQ(rig.keyboard.takeReady(), paste);
    EXPECT_TRUE(rig.machine.keyboard().idle());
}

}  // namespace
