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

    // Lets the keyboard type every key it holds (as many as the BIOS buffer takes).
    void settle() {
        for (int i = 0; i < 200; ++i) {
            clock.advance(pc::KeyboardController::kHoldTime);
            machine.service();
        }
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
    // A program that takes a key only every `period`, as the session's
    // feeder does while it is busy writing output, for as long as keys come.
    std::string readSlowly(pc::Nanos period) {
        std::string out;
        pc::Nanos nextRead = clock.now() + period;
        for (int quiet = 0; quiet < 100;) {
            clock.advance(pc::KeyboardController::kHoldTime);
            machine.service();
            if (clock.now() < nextRead) continue;
            nextRead = clock.now() + period;
            // The buffer looked at directly: polling it through the BIOS
            // with nothing there would put the machine to sleep.
            const pc::Memory& mem = machine.memory();
            uint16_t slot = mem.read16(pc::bda::linear(pc::bda::kKeyboardHead));
            bool empty = slot == mem.read16(pc::bda::linear(pc::bda::kKeyboardTail));
            std::string taken = keyboard.takeReady();
            out += taken;
            quiet = empty && taken.empty() ? quiet + 1 : 0;
            if (empty) continue;
            pc::Registers read;
            read.setAh(0x10);
            machine.interrupt(0x16, read);
            keyboard.wordTaken(slot);
        }
        return out;
    }
    // A resident hook that swallows Alt+Space, as a hot-key handler does;
    // it may take a while before it chains.
    void hookAltSpace(pc::Nanos takes = 0) {
        pc::FarPtr previous = machine.vector(0x09);
        machine.bindHandler(kHook, [this, previous, takes](pc::Registers& r) {
            uint8_t code = machine.in(0x60);
            if (takes > 0) {
                clock.advance(takes);
                machine.service();
            }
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

TEST(SessionKeyboard, ABurstLongerThanTheBiosBufferIsTypedWhole) {
    KeyboardRig rig;
    // The hook is slower than a key's hold time, as a loaded host can make it.
    rig.hookAltSpace(pc::KeyboardController::kHoldTime * 3);
    // A long command line at once, as a paste or tmux send-keys types it,
    // with a mouse report, a character typed the Alt+keypad way and the hot
    // key inside; the program reads far slower than the keyboard types.
    const std::string line = "seq 1 400000; echo flood-done && EXIT \"quoted\" $HOME";
    rig.keyboard.receive(line + "\x1b[<0;12;5M" + "\xc3\xa9" + "\x1b " + line + "\r");
    EXPECT_EQ(rig.readSlowly(5 * pc::kMillisecond),
              line + "\x1b[<0;12;5M" + "\xc3\xa9" + line + "\r");
}

TEST(SessionKeyboard, TheWindowGetsEveryKeyOfABurst) {
    KeyboardRig rig;
    rig.keyboard.setWindowUp(true);
    const std::string typed = "Smith, John and a long search text 0123456789";
    rig.keyboard.receive(typed);
    std::string read;
    for (int i = 0; i < 1000 && read.size() < typed.size(); ++i) {
        rig.clock.advance(pc::kMillisecond);
        rig.machine.service();
        const pc::Memory& mem = rig.machine.memory();
        if (i % 10 != 0 || mem.read16(pc::bda::linear(pc::bda::kKeyboardHead)) ==
                               mem.read16(pc::bda::linear(pc::bda::kKeyboardTail))) {
            continue;
        }
        pc::Registers r;
        r.setAh(0x10);
        rig.machine.interrupt(0x16, r);
        read += static_cast<char>(r.al());
    }
    EXPECT_EQ(read, typed);
    rig.keyboard.setWindowUp(false);
    EXPECT_EQ(rig.keyboard.takeReady(), "");
}

TEST(SessionKeyboard, AHugeUnbracketedPasteWaitsInOrderAndSaysWhenToStopReading) {
    KeyboardRig rig;
    std::string paste;
    for (size_t i = 0; paste.size() <= pc::SessionKeyboard::kMaxBacklog; ++i) {
        paste += static_cast<char>('a' + i % 26);
        if (i % 70 == 69) paste += '\r';
    }
    rig.keyboard.receive(paste);
    EXPECT_TRUE(rig.keyboard.backlogged());
    EXPECT_EQ(rig.readSlowly(pc::KeyboardController::kHoldTime), paste);
    EXPECT_FALSE(rig.keyboard.backlogged());
}

TEST(SessionKeyboard, AHugePasteIntoTheWindowDoesNotStopTheTerminalBeingRead) {
    KeyboardRig rig;
    rig.keyboard.setWindowUp(true);
    std::string paste;
    for (size_t i = 0; paste.size() <= 2 * pc::SessionKeyboard::kMaxBacklog; ++i) {
        paste += static_cast<char>('a' + i % 26);
    }
    rig.keyboard.receive(paste);
    EXPECT_TRUE(rig.keyboard.backlogged());
    // The window takes every key; the program underneath takes nothing
    // while the window is up.
    size_t read = 0;
    const pc::Memory& mem = rig.machine.memory();
    for (int i = 0; i < 100000 && read < paste.size(); ++i) {
        rig.clock.advance(pc::KeyboardController::kHoldTime);
        rig.machine.service();
        if (mem.read16(pc::bda::linear(pc::bda::kKeyboardHead)) ==
            mem.read16(pc::bda::linear(pc::bda::kKeyboardTail))) {
            continue;
        }
        pc::Registers r;
        r.setAh(0x10);
        rig.machine.interrupt(0x16, r);
        ++read;
    }
    EXPECT_EQ(read, paste.size());
    // So the terminal is read again, and the Esc typed next reaches the window.
    EXPECT_FALSE(rig.keyboard.backlogged());
    rig.keyboard.setWindowUp(false);
    EXPECT_EQ(rig.keyboard.takeReady(), "");
}

TEST(SessionKeyboard, KeysAProgramDoesNotTakeDoNotKeepTheWindowsKeysFromIt) {
    KeyboardRig rig;
    // The program takes every word, but its pty takes nothing more, so the
    // bytes stay ready: the terminal is not read on.
    std::string typed(pc::SessionKeyboard::kMaxBacklog + 10, 'q');
    rig.keyboard.receive(typed);
    const pc::Memory& mem = rig.machine.memory();
    for (int i = 0; i < 100000; ++i) {
        rig.clock.advance(pc::KeyboardController::kHoldTime);
        rig.machine.service();
        uint16_t slot = mem.read16(pc::bda::linear(pc::bda::kKeyboardHead));
        if (slot == mem.read16(pc::bda::linear(pc::bda::kKeyboardTail))) {
            if (rig.machine.keyboard().idle()) break;
            continue;
        }
        pc::Registers r;
        r.setAh(0x10);
        rig.machine.interrupt(0x16, r);
        rig.keyboard.wordTaken(slot);
    }
    EXPECT_TRUE(rig.keyboard.backlogged());
    // The window comes up: its keys are read from the terminal.
    rig.keyboard.setWindowUp(true);
    EXPECT_FALSE(rig.keyboard.backlogged());
    rig.keyboard.setWindowUp(false);
    EXPECT_EQ(rig.keyboard.takeReady(), typed);
}

}  // namespace
