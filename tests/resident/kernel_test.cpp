/*
 * Runs NUVR on an emulated PC and checks when its hot key opens the window, what the interrupted
 * program gets back afterwards, and how NUVR shares interrupt vectors with other programs. A
 * typical test builds a rig, installs NUVR, queues keys and runs a foreground lambda that issues
 * interrupts, while an observer counts the pop-ups. Spies and slow drivers are small resident
 * programs; installed before NUVR they sit behind its hooks, installed after it they see a call
 * first. The keys that reach the foreground program show which ones the window or the hot key
 * took.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "pc/bios/bios_data_area.h"
#include "resident/resident_layout.h"
#include "resident/resident_rig.h"

namespace nuvtest::resident {
namespace {

// INT 16h returns the scan code in the high byte and the ASCII code in the low one: 01h and 1Bh
// for Esc, 10h and 71h for q.
constexpr uint16_t kEscWord = 0x011B;
constexpr uint16_t kQWord = 0x1071;

// A keyboard handler of another resident program, installed before NUVR so
// that NUVR's hook sits in front of it: it records every code it is passed.
std::shared_ptr<std::vector<uint8_t>> InstallKeyboardSpy(ResidentRig& r) {
    // The handler stays bound after this function returns, so it shares ownership of the list with
    // the caller.
    auto seen = std::make_shared<std::vector<uint8_t>>();
    r.installProgram("C:\\TSR\\KEYSPY.EXE", [&](nuv::DosServices& dos, uint16_t code) {
        pc::Machine& m = dos.machine();
        pc::FarPtr previous = dos.getVector(0x09);
        pc::FarPtr handler{code, 0};
        m.bindHandler(handler, [&m, previous, seen](pc::Registers& regs) {
            seen->push_back(m.in(pc::KeyboardController::kDataPort));
            m.jumpTo(previous, regs);
        });
        dos.setVector(0x09, handler);
    });
    return seen;
}

// The spy checks the order of the set-vector calls, with 09h last. The loop then checks both ends
// of each hook: the vector points at NUVR's handler, and the slot in the code segment holds what
// the vector held before.
TEST(ResidentKernel, HooksTheElevenVectorsKeyboardLastAndChainsToWhatItFound) {
    ResidentRig r;
    // A DOS spy in front of NUVR sees the set-vector calls in order.
    std::vector<uint8_t> setVectors;
    pc::FarPtr dosEntry;
    r.installProgram("C:\\TSR\\DOSSPY.EXE", [&](nuv::DosServices& dos, uint16_t code) {
        pc::Machine& m = dos.machine();
        dosEntry = dos.getVector(0x21);
        pc::FarPtr previous = dosEntry;
        m.bindHandler({code, 0}, [&m, previous, &setVectors](pc::Registers& regs) {
            // Only the interrupts NUVR hooks: its file access borrows 24h.
            bool hooked =
                std::count(nuv::kHookedVectors.begin(), nuv::kHookedVectors.end(), regs.al()) > 0;
            // Function 25h sets the vector whose number is in AL.
            if (regs.ah() == 0x25 && hooked) setVectors.push_back(regs.al());
            m.jumpTo(previous, regs);
        });
        dos.setVector(0x21, {code, 0});
    });
    // Read once the spy is in place, so the value NUVR saves for 21h has to be the spy's entry and
    // not the one behind it.
    pc::FarPtr spy = r.rig.machine().vector(0x21);
    std::vector<pc::FarPtr> before;
    for (uint8_t v : nuv::kHookedVectors) before.push_back(r.rig.machine().vector(v));
    // Calls recorded before this point do not belong to the installation under test.
    setVectors.clear();
    r.install();
    EXPECT_EQ(setVectors, (std::vector<uint8_t>{0x08, 0x10, 0x13, 0x14, 0x16, 0x17, 0x21, 0x25,
                                                0x26, 0x28, 0x09}));
    uint16_t code = r.resident().resident()->copy.codeSegment;
    pc::Memory& mem = r.rig.machine().memory();
    for (int i = 0; i < nuv::kHookCount; ++i) {
        uint8_t v = nuv::kHookedVectors[i];
        EXPECT_EQ(r.rig.machine().vector(v), (pc::FarPtr{code, nuv::kernel_data::HandlerOffset(i)}))
            << int(v);
        // A saved vector is a far pointer with the offset in the low word and the segment in the
        // high word: 1234h:0010h reads as 12340010h.
        uint32_t saved =
            mem.read32(pc::FarPtr{code, nuv::kernel_data::SavedVectorOffset(i)}.linear());
        EXPECT_EQ(saved, (uint32_t{before[i].segment} << 16) | before[i].offset) << int(v);
    }
    EXPECT_EQ(before[nuv::HookIndex(0x21)], spy);
}

TEST(ResidentKernel, HotKeyWhileDosWaitsForConsoleInput) {
    // At the DOS prompt DOS waits in a character function; its idle calls
    // open the window.
    ResidentRig r;
    r.install();
    int inDos = 0;
    // This observer takes the place of the one the rig set, so it has to count the pop-ups itself.
    r.resident().setPopUpObserver([&](bool up) {
        if (!up) return;
        ++r.popUps;
        inDos = r.rig.dos().inDos();
    });
    r.rig.keys().press("Alt+Space").press("Esc").press("q");
    uint8_t read = 0;
    r.runProgram([&](nuv::DosServices& dos) {
        pc::Registers regs;
        // Function 08h waits for a character without echo. The window takes Esc, so q is the key
        // that ends the call.
        regs.setAh(0x08);
        dos.machine().interrupt(0x21, regs);
        read = regs.al();
    });
    EXPECT_EQ(r.popUps, 1);
    EXPECT_GT(inDos, 0);  // inside DOS's character function
    EXPECT_EQ(read, 'q');
    EXPECT_FALSE(r.kernel().InCharIo());
}

// A request that finds DOS busy is given 18 ticks. The in-DOS byte is held up for a chosen number
// of ticks, and the cases at 17 and 18 pin the limit from both sides.
TEST(ResidentKernel, RequestLapsesAfterEighteenTicksOfBusyDos) {
    struct Case {
        int busyTicks;
        bool popsUp;
    };
    for (Case c : {Case{5, true}, Case{17, true}, Case{18, false}, Case{30, false}}) {
        SCOPED_TRACE(c.busyTicks);
        ResidentRig r;
        r.install();
        r.rig.keys().typeAhead("Alt+Space").press("Esc").press("q");
        std::vector<uint16_t> keys;
        uint16_t countdownAfter = 0;
        r.runProgram([&](nuv::DosServices& dos) {
            BusyDos(dos, c.busyTicks);
            countdownAfter = r.kernel().Countdown();
            keys = ReadKeysUntilQ(dos.machine());
        });
        // After 5 busy ticks the countdown stands at 13 and after 17 at 1, so the window still
        // opens once DOS is free. At 18 and at 30 it is 0 and the request is gone.
        EXPECT_EQ(countdownAfter, c.popsUp ? 18 - c.busyTicks : 0);
        EXPECT_EQ(r.popUps, c.popsUp ? 1 : 0);
        // With no window to take it, the Esc reaches the program ahead of q.
        std::vector<uint16_t> expected{kEscWord, kQWord};
        if (c.popsUp) expected = {kQWord};
        EXPECT_EQ(keys, expected);
    }
}

// A program that polls for keys as the session's feeder does (INT 16h 11h)
// waits ten seconds: with NUVR resident and no request waiting, and after
// /U, the idle machine sleeps through the ticks (counting them all), yet the
// hot key still opens the window on the next tick.
TEST(ResidentKernel, AnIdleMachineSleepsThroughTicksYetPopsUpOnTheTickAfterTheHotKey) {
    for (bool unloaded : {false, true}) {
        SCOPED_TRACE(unloaded);
        ResidentRig r;
        r.install();
        nuv::HotKeyKernel& kernel = r.kernel();
        if (unloaded) {
            ASSERT_NE(r.nuvr("/U").output.find("NUVr Unloaded"), std::string::npos);
        }
        pc::Machine& m = r.rig.machine();
        const pc::FarPtr tickCount{pc::bda::kSegment, pc::bda::kTickCount};
        pc::Nanos start = -1;
        // Stays at -1 until a poll notices the hot key, so the ASSERT_GE below fails if none does.
        pc::Nanos hotKeyTaken = -1;
        int waitsBefore = 0;
        int waitsUntilHotKey = 0;
        uint32_t ticksBefore = 0;
        uint32_t ticksAtHotKey = 0;
        r.rig.keys().wait(10 * pc::kSecond).press("Alt+Space");
        // Esc is there to close the window. After /U no window opens, and the program would read
        // it as one more key.
        if (!unloaded) r.rig.keys().press("Esc");
        r.rig.keys().press("q");
        std::vector<uint16_t> keys;
        r.runProgram([&](nuv::DosServices&) {
            waitsBefore = r.rig.events().waits();
            ticksBefore = m.peek32(tickCount);
            start = m.now();
            for (;;) {
                pc::Registers poll;
                poll.setAh(0x11);
                m.interrupt(0x16, poll);
                // While NUVR is resident the hot key shows as a countdown or as a pop-up; after /U
                // it shows as an ordinary key waiting in the BIOS. The test on hotKeyTaken keeps
                // the first sighting from being overwritten by later polls.
                if (hotKeyTaken < 0 && (kernel.Countdown() != 0 || r.popUps > 0 || !poll.zero())) {
                    hotKeyTaken = m.now();
                    waitsUntilHotKey = r.rig.events().waits() - waitsBefore;
                    ticksAtHotKey = m.peek32(tickCount) - ticksBefore;
                }
                if (poll.zero()) {
                    // With no key waiting the program issues the DOS idle interrupt, as a
                    // well-behaved polling loop does, and polls again.
                    pc::Registers idle;
                    m.interrupt(0x28, idle);
                    continue;
                }
                pc::Registers read;
                // Function 11h only looks at the waiting key; 10h removes it, so the next poll
                // does not find it again.
                read.setAh(0x10);
                m.interrupt(0x16, read);
                keys.push_back(read.ax);
                if (read.al() == 'q') break;
            }
        });
        ASSERT_GE(hotKeyTaken, start);
        // Ten seconds hold about 182 ticks, so a count below ten shows that the machine did not
        // wait separately for each tick.
        EXPECT_LT(waitsUntilHotKey, 10);
        double seconds = static_cast<double>(hotKeyTaken - start) / pc::kSecond;
        EXPECT_GE(seconds, 10.0);
        // A tick lasts about 55 ms, so the margin of 0.12 s allows roughly two ticks after the key
        // is pressed.
        EXPECT_LT(seconds, 10.12);
        // The timer ticks 1193182 / 65536 times a second, about 18.2, which makes about 182 in ten
        // seconds. The tolerance of one covers the point within a tick at which the measurement
        // starts.
        EXPECT_NEAR(ticksAtHotKey, seconds * 1193182.0 / 65536.0, 1.0);
        EXPECT_EQ(r.popUps, unloaded ? 0 : 1);
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.back(), kQWord);
        // After /U the program reads the hot key itself and then q. With NUVR resident it reads q
        // alone.
        EXPECT_EQ(keys.size(), unloaded ? 2u : 1u);
    }
}

// The disk call lasts 30 ticks, longer than the 18 a request survives in busy DOS. The window can
// therefore open afterwards only if the ticks spent inside the call are not counted.
TEST(ResidentKernel, HotKeyDuringAHookedBiosCallWaitsWithoutCountingDown) {
    ResidentRig r;
    // A disk driver whose calls take 30 ticks, installed before NUVR.
    r.installProgram("C:\\TSR\\SLOWDISK.EXE", [&](nuv::DosServices& dos, uint16_t code) {
        pc::Machine& m = dos.machine();
        m.bindHandler({code, 0}, [&m](pc::Registers& regs) {
            // INT clears the interrupt flag. The timer interrupt needs it set to advance the count
            // that WaitTicks watches.
            m.sti();
            WaitTicks(m, 30);
            regs.setAh(0);
            regs.setCarry(false);
        });
        dos.setVector(0x13, {code, 0});
    });
    r.install();
    bool diskDone = false, doneAtPopUp = false;
    int busyAtPopUp = -1;
    r.resident().setPopUpObserver([&](bool up) {
        if (!up) return;
        ++r.popUps;
        doneAtPopUp = diskDone;
        busyAtPopUp = r.kernel().BiosBusy();
    });
    r.rig.keys().typeAhead("Alt+Space").press("Esc").press("q");
    std::vector<uint16_t> keys;
    r.runProgram([&](nuv::DosServices& dos) {
        // DOS busy reading sectors through the BIOS.
        pc::Machine& m = dos.machine();
        pc::FarPtr inDos = dos.inDosFlagAddress();
        // Raising the in-DOS byte by hand stands for the DOS call that would surround a real
        // sector read. It is lowered again by the same amount after the interrupt.
        m.poke8(inDos, static_cast<uint8_t>(m.peek8(inDos) + 1));
        pc::Registers regs;
        regs.setAh(0x02);
        m.interrupt(0x13, regs);
        m.poke8(inDos, static_cast<uint8_t>(m.peek8(inDos) - 1));
        // Set after the disk call has returned and the in-DOS byte is down again, so a pop-up
        // during either one would record false.
        diskDone = true;
        keys = ReadKeysUntilQ(m);
    });
    EXPECT_EQ(r.popUps, 1);
    EXPECT_TRUE(doneAtPopUp);
    EXPECT_EQ(keys, std::vector<uint16_t>{kQWord});
}

// Every hooked BIOS and disk service counts as busy while it runs: a hot key
// pressed during a long call waits for its end, without counting down the
// ticks of busy DOS around it.
TEST(ResidentKernel, EveryHookedServiceHoldsTheRequestUntilItEnds) {
    // Marks the test's own call, so that the driver delays this one and passes ordinary calls on.
    constexpr uint8_t kSlowFunction = 0x77;
    // The other five hooked vectors, 08h, 09h, 16h, 21h and 28h, are left out: they carry the
    // timer, the keyboard, DOS and the idle call, which are not long device services.
    for (uint8_t vector : {0x10, 0x13, 0x14, 0x17, 0x25, 0x26}) {
        SCOPED_TRACE(int(vector));
        ResidentRig r;
        // A driver, installed before NUVR, one of whose calls takes 30 ticks.
        r.installProgram("C:\\TSR\\SLOW.EXE", [&](nuv::DosServices& dos, uint16_t code) {
            pc::Machine& m = dos.machine();
            pc::FarPtr previous = dos.getVector(vector);
            m.bindHandler({code, 0}, [&m, previous](pc::Registers& regs) {
                // The driver sits on vectors that the rest of the system uses too, such as 10h for
                // the screen, so calls with another function number must reach the previous
                // handler.
                if (regs.ah() != kSlowFunction) return m.jumpTo(previous, regs);
                m.sti();
                WaitTicks(m, 30);
                regs.setCarry(false);
            });
            dos.setVector(vector, {code, 0});
        });
        r.install();
        bool done = false, doneAtPopUp = false;
        r.resident().setPopUpObserver([&](bool up) {
            if (!up) return;
            ++r.popUps;
            doneAtPopUp = done;
        });
        r.rig.keys().typeAhead("Alt+Space").press("Esc").press("q");
        std::vector<uint16_t> keys;
        r.runProgram([&](nuv::DosServices& dos) {
            pc::Machine& m = dos.machine();
            pc::FarPtr inDos = dos.inDosFlagAddress();
            // With DOS marked busy, the request would lapse after 18 ticks if the 30 ticks in the
            // driver counted against it.
            m.poke8(inDos, static_cast<uint8_t>(m.peek8(inDos) + 1));
            pc::Registers regs;
            regs.setAh(kSlowFunction);
            m.interrupt(vector, regs);
            m.poke8(inDos, static_cast<uint8_t>(m.peek8(inDos) - 1));
            done = true;
            keys = ReadKeysUntilQ(m);
        });
        EXPECT_EQ(r.popUps, 1);
        EXPECT_TRUE(doneAtPopUp);
        EXPECT_EQ(keys, std::vector<uint16_t>{kQWord});
    }
}

// A program waiting for a key through the BIOS while DOS is busy, as DOS's
// own console input does, gives the window its chance through the idle call
// of the BIOS wait: the request does not lapse.
TEST(ResidentKernel, AWaitForAKeyInTheBiosWithDosBusyStillPopsUp) {
    ResidentRig r;
    r.install();
    // Two seconds are about 36 ticks, twice the life of a request. If the idle call did not open
    // the window, the request would be gone before Esc arrived, and Esc would turn up among the
    // program's keys.
    r.rig.keys().press("Alt+Space").wait(2 * pc::kSecond).press("Esc").press("q");
    std::vector<uint16_t> keys;
    r.runProgram([&](nuv::DosServices& dos) {
        pc::Machine& m = dos.machine();
        pc::FarPtr inDos = dos.inDosFlagAddress();
        // The byte stays raised until q has been read, so the window cannot be opened by DOS
        // becoming free.
        m.poke8(inDos, static_cast<uint8_t>(m.peek8(inDos) + 1));
        keys = ReadKeysUntilQ(m);
        m.poke8(inDos, static_cast<uint8_t>(m.peek8(inDos) - 1));
    });
    EXPECT_EQ(r.popUps, 1);
    EXPECT_EQ(keys, std::vector<uint16_t>{kQWord});
}

// While DOS runs a character function the timer opens the window, busy as
// DOS is: here a program loaded after NUVR takes the idle calls and passes
// none on, so the tick is the only way in.
TEST(ResidentKernel, TheTimerPopsUpWhileDosRunsACharacterFunction) {
    ResidentRig r;
    r.install();
    // Installed after NUVR, this handler is the first to get INT 28h, and returning without a jump
    // to the previous vector keeps the call from NUVR.
    r.installProgram("C:\\TSR\\IDLEHOG.EXE", [&](nuv::DosServices& dos, uint16_t code) {
        dos.machine().bindHandler({code, 0}, [](pc::Registers&) {});
        dos.setVector(0x28, {code, 0});
    });
    r.rig.keys().press("Alt+Space").wait(2 * pc::kSecond).press("Esc").press("q");
    uint8_t read = 0;
    r.runProgram([&](nuv::DosServices& dos) {
        pc::Registers regs;
        // The character function raises the in-DOS byte itself, so this test needs no poke to make
        // DOS busy.
        regs.setAh(0x08);
        dos.machine().interrupt(0x21, regs);
        read = regs.al();
    });
    EXPECT_EQ(r.popUps, 1);
    EXPECT_EQ(read, 'q');
}

TEST(ResidentKernel, HotKeyWhileTheWindowIsUpIsDropped) {
    ResidentRig r;
    r.install();
    // The second hot key arrives with the window up. The pause of 200 ms, more than three ticks,
    // gives a request kept by mistake time to act before Esc closes the window.
    r.rig.keys()
        .press("Alt+Space")
        .press("Alt+Space")
        .wait(200 * pc::kMillisecond)
        .press("Esc")
        .press("q");
    std::vector<uint16_t> keys = r.runForeground();
    EXPECT_EQ(r.popUps, 1);
    EXPECT_EQ(keys, std::vector<uint16_t>{kQWord});
    // A countdown of 0 shows that the dropped key left no request behind to reopen the window
    // later.
    EXPECT_EQ(r.kernel().Countdown(), 0);
}

TEST(ResidentKernel, OnlyTheExactShiftStateOfTheHotKeyPopsUp) {
    struct Case {
        std::vector<uint8_t> codes;
        bool popsUp;
        const char* name;
    };
    // Raw keyboard codes: a release is the press code plus 80h, so Space is 39h down and B9h up.
    // 38h is Alt, 1Dh Ctrl, 2Ah and 36h the left and right Shift, 3Ah Caps Lock.
    const Case cases[] = {
        {{0x38, 0x39, 0xB9, 0xB8}, true, "Alt+Space"},
        {{0x1D, 0x38, 0x39, 0xB9, 0xB8, 0x9D}, false, "Ctrl+Alt+Space"},
        {{0x2A, 0x38, 0x39, 0xB9, 0xB8, 0xAA}, false, "Shift+Alt+Space"},
        {{0x36, 0x38, 0x39, 0xB9, 0xB8, 0xB6}, false, "right Shift+Alt+Space"},
        {{0x39, 0xB9}, false, "Space"},
        // Caps Lock counts for nothing.
        {{0x3A, 0xBA, 0x38, 0x39, 0xB9, 0xB8}, true, "Caps Lock, Alt+Space"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResidentRig r;
        auto spy = InstallKeyboardSpy(r);
        r.install();
        r.rig.keys().scanCodes(c.codes);
        if (c.popsUp) r.rig.keys().press("Esc");
        r.rig.keys().press("q");
        r.runForeground();
        EXPECT_EQ(r.popUps, c.popsUp ? 1 : 0);
        // NUVR swallows the press of Space when it is the hot key, so the spy behind it must see
        // 39h in exactly the cases without a pop-up.
        bool spySawSpace = std::count(spy->begin(), spy->end(), 0x39) > 0;
        EXPECT_EQ(spySawSpace, !c.popsUp);
        // The release of the key always passes on.
        EXPECT_GT(std::count(spy->begin(), spy->end(), 0xB9), 0);
    }
}

TEST(ResidentKernel, HotKeyAfterTheExtendedPrefixCountsAsTheMainKey) {
    ResidentRig r;
    nuv::Settings settings = ResidentSettings();
    // The high byte is the shift state, 08h for Alt, and the low byte the scan code, 1Ch for
    // Enter.
    settings.HotKey = 0x081C;  // Alt+Enter
    // The rig's constructor has already written a configuration with Alt+Space. This one must
    // replace it before NUVR is started.
    r.writeConfig(settings);
    r.install();
    // Alt with the keypad's Enter (E0h 1Ch), then the main Enter and "q".
    r.rig.keys()
        .scanCodes({0x38, 0xE0, 0x1C, 0xE0, 0x9C, 0xB8})
        .press("Esc")
        .scanCodes({0x38, 0x1C, 0x9C, 0xB8})
        .press("Esc")
        .press("q");
    std::vector<uint16_t> keys = r.runForeground();
    // One pop-up for the keypad's Enter and one for the main Enter, each closed by its own Esc.
    EXPECT_EQ(r.popUps, 2);
    // The BIOS did not take the key after the swallowed one for an extended one.
    EXPECT_EQ(keys, std::vector<uint16_t>{kQWord});
}

// Function 00h ends a program without a return code, so the 7 left in AL is lost and plain DOS
// reports 0. With NUVR resident the 7 comes through, as it does with function 4Ch.
TEST(ResidentKernel, TerminateBecomesTerminateWithTheReturnCodeBesideIt) {
    for (bool resident : {false, true}) {
        SCOPED_TRACE(resident ? "NUVR resident" : "no NUVR");
        ResidentRig r;
        if (resident) r.install();
        PcRig::RunResult run = r.runProgram([](nuv::DosServices& dos) {
            pc::Registers regs;
            regs.ax = 0x0007;
            dos.machine().interrupt(0x21, regs);
        });
        EXPECT_EQ(run.exec.exitCode, resident ? 7 : 0);
        // With or without NUVR, the end of the program must make the shell's PSP current again.
        EXPECT_EQ(r.rig.dos().currentPsp(), r.rig.dos().shellPsp());
    }
}

// The foreground program sets up recognisable registers, a DTA of its own and known vectors, then
// issues the idle interrupt. What it finds afterwards is compared with what it had; the observer
// samples the PSP and the break vector while the window is up.
TEST(ResidentKernel, InterruptedProgramFindsItsContextUnchanged) {
    ResidentRig r;
    r.rig.writeFile(nuvFile("OTHER.DIR"), DirectoryFile(NumberedEntries(3)));
    r.install();
    // In the window: F2 loads another file (its search moves the DTA), Esc.
    r.rig.keys().typeAhead("Alt+Space").press("F2").type("OTHER").press("Enter").press("Esc");
    pc::Registers before, after;
    pc::FarPtr ownDta, dtaAfter, breakBefore, breakDuring, breakAfter, errorBefore, errorAfter;
    uint16_t ownPsp = 0, pspAfter = 0, pspDuring = 0;
    bool interruptsAfter = false;
    r.resident().setPopUpObserver([&](bool up) {
        if (!up) return;
        ++r.popUps;
        pspDuring = r.rig.dos().currentPsp();
        breakDuring = r.rig.machine().vector(0x23);
    });
    r.runProgram([&](nuv::DosServices& dos) {
        pc::Machine& m = dos.machine();
        ownPsp = dos.currentPsp();
        ownDta = {ownPsp, 0x0080};
        // Moves the DTA away from its default place at offset 80h of the PSP, so that restoring
        // the default instead of the program's own address would be noticed.
        dos.setDta({static_cast<uint16_t>(ownPsp + 0x20), 0x4000});
        ownDta = dos.getDta();
        breakBefore = dos.getVector(0x23);
        errorBefore = dos.getVector(0x24);
        WaitTicks(m, 1);  // the hot key comes
        // The registers hold distinct values, so one that is lost or exchanged with another shows
        // up.
        before.ax = 0x1234;
        before.bx = 0x5678;
        before.cx = 0x9ABC;
        before.dx = 0xDEF0;
        before.si = 0x1111;
        before.di = 0x2222;
        before.bp = 0x3333;
        before.ds = 0x4444;
        before.es = 0x5555;
        before.ss = 0x6666;
        before.sp = 0x7776;
        // 0ED5h sets carry, parity, auxiliary carry, zero, sign, interrupt, direction and
        // overflow, and leaves the trap flag clear.
        before.flags = 0x0ED5;
        after = before;
        m.interrupt(0x28, after);
        interruptsAfter = m.interruptsEnabled();
        dtaAfter = dos.getDta();
        pspAfter = dos.currentPsp();
        breakAfter = dos.getVector(0x23);
        errorAfter = dos.getVector(0x24);
    });
    ASSERT_EQ(r.popUps, 1);
    // Shows that F2 really loaded the file. Without this the DTA comparison could pass with no
    // file search having taken place.
    EXPECT_EQ(r.dialer().table.DirFile, "OTHER.DIR");
    // While the window is up DOS must see NUVR's PSP as the current one, and vector 23h must not
    // lead to the program's break handler.
    EXPECT_EQ(pspDuring, r.resident().resident()->copy.psp);
    EXPECT_NE(breakDuring, breakBefore);
    EXPECT_EQ(after.ax, before.ax);
    EXPECT_EQ(after.bx, before.bx);
    EXPECT_EQ(after.cx, before.cx);
    EXPECT_EQ(after.dx, before.dx);
    EXPECT_EQ(after.si, before.si);
    EXPECT_EQ(after.di, before.di);
    EXPECT_EQ(after.bp, before.bp);
    EXPECT_EQ(after.ds, before.ds);
    EXPECT_EQ(after.es, before.es);
    EXPECT_EQ(after.ss, before.ss);
    EXPECT_EQ(after.sp, before.sp);
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_TRUE(interruptsAfter);
    EXPECT_EQ(dtaAfter, ownDta);
    EXPECT_EQ(pspAfter, ownPsp);
    EXPECT_EQ(breakAfter, breakBefore);
    EXPECT_EQ(errorAfter, errorBefore);
    EXPECT_EQ(r.rig.dos().inDos(), 0);
}

// The stay runs on NUVR's own stack, and begins at the same place on it
// whatever stack the interrupted program was on.
TEST(ResidentKernel, TheStayBeginsAtTheTopOfTheOwnStackEveryTime) {
    ResidentRig r;
    r.install();
    const uint16_t data = r.resident().resident()->copy.dataSegment;
    const uint16_t code = r.resident().resident()->copy.codeSegment;
    struct Stack {
        uint16_t ss, sp;
        bool operator==(const Stack&) const = default;
    };
    std::vector<Stack> atEntry;
    // A spy in front of the pop-up entry sees the stack the stay gets.
    r.installProgram("C:\\TSR\\ENTRYSPY.EXE", [&](nuv::DosServices& dos, uint16_t spyCode) {
        pc::Machine& m = dos.machine();
        // The kernel reaches its pop-up code through a far pointer in the code segment, offset
        // word first. The spy writes its own address there and jumps on to the old target, so the
        // stay itself runs as usual.
        pc::FarPtr slot{code, nuv::kernel_data::kPopUpEntry};
        pc::FarPtr entry{m.peek16({code, static_cast<uint16_t>(slot.offset + 2)}), m.peek16(slot)};
        m.bindHandler({spyCode, 0}, [&m, entry, &atEntry](pc::Registers& regs) {
            atEntry.push_back({regs.ss, regs.sp});
            m.jumpTo(entry, regs);
        });
        m.poke16(slot, 0);
        m.poke16({code, static_cast<uint16_t>(slot.offset + 2)}, spyCode);
    });
    // Two unlike stacks: if the place where the stay begins depended on the interrupted one, the
    // two records would differ.
    for (Stack interrupted : {Stack{0x6666, 0x7776}, Stack{0x5555, 0x1234}}) {
        r.rig.keys().typeAhead("Alt+Space").press("Esc");
        pc::Registers after;
        r.runProgram([&](nuv::DosServices& dos) {
            WaitTicks(dos.machine(), 1);
            after.ss = interrupted.ss;
            after.sp = interrupted.sp;
            dos.machine().interrupt(0x28, after);
        });
        EXPECT_EQ((Stack{after.ss, after.sp}), interrupted);
    }
    ASSERT_EQ(atEntry.size(), 2u);
    // The expected stack pointer is the word that the resident copy keeps in its own data segment.
    uint16_t top = r.rig.machine().peek16({data, nuv::resident_data::kStackTop});
    EXPECT_EQ(atEntry[0], (Stack{data, top}));
    EXPECT_EQ(atEntry[1], (Stack{data, top}));
}

TEST(ResidentKernel, GraphicsModesOnlyBeep) {
    struct Case {
        uint8_t mode;
        bool window;
    };
    // 3 and 7 are text modes, the others graphics. Mode 4 is expected to open the window all the
    // same; 6 and 12h give the beep, and the program then reads q alone.
    for (Case c :
         {Case{3, true}, Case{7, true}, Case{4, true}, Case{6, false}, Case{0x12, false}}) {
        SCOPED_TRACE(int(c.mode));
        ResidentRig r;
        r.install();
        r.rig.keys().press("Alt+Space");
        if (c.window) r.rig.keys().press("Esc");
        r.rig.keys().press("q");
        // Discards tones sounded so far, so that those found later come from the hot key.
        r.rig.speaker().clear();
        pc::TextScreen before = r.rig.screen();
        std::vector<uint16_t> keys;
        r.runProgram([&](nuv::DosServices& dos) {
            // Changes just the mode byte in the BIOS data area. The display keeps its text
            // contents, which allows the cell-by-cell comparison below.
            dos.machine().poke8({pc::bda::kSegment, pc::bda::kVideoMode}, c.mode);
            keys = ReadKeysUntilQ(dos.machine());
        });
        EXPECT_EQ(r.popUps, c.window ? 1 : 0);
        EXPECT_EQ(keys, std::vector<uint16_t>{kQWord});
        EXPECT_EQ(r.rig.screen().cells, before.cells);
        // A tone between 195 and 205 Hz is taken for the beep; others are ignored.
        bool beeped = false;
        for (const auto& tone : r.rig.speaker().tones())
            beeped |= tone.hertz > 195 && tone.hertz < 205;
        EXPECT_EQ(beeped, !c.window);
    }
}

}  // namespace
}  // namespace nuvtest::resident

namespace nuvtest::resident {
namespace {

// In DOS 2, functions 50h and 51h use the stack of the character functions unless the
// critical-error flag is set. Called while such a function waits for a key, they would overwrite
// its stack, so the flag has to be up around each PSP call.
TEST(ResidentKernel, UnderDos2ThePspSwapRunsWithTheCriticalErrorFlagRaised) {
    // DOS 2 keeps no program path: NUVR's files are in the current directory.
    ResidentRig r(
        {.dosMajor = 2, .dosMinor = 11, .currentDirectory = "\\NUV", .outputOnScreen = true});
    r.install();
    std::vector<uint8_t> flagAtPspCalls;
    r.installProgram("C:\\TSR\\PSPSPY.EXE", [&](nuv::DosServices& dos, uint16_t code) {
        pc::Machine& m = dos.machine();
        pc::FarPtr previous = dos.getVector(0x21);
        pc::FarPtr inDos = dos.inDosFlagAddress();
        // The critical-error flag is read as the byte just below the in-DOS byte.
        pc::FarPtr flag{inDos.segment, static_cast<uint16_t>(inDos.offset - 1)};
        m.bindHandler({code, 0}, [&m, previous, flag, &flagAtPspCalls](pc::Registers& regs) {
            // Function 50h sets the current PSP and 51h gets it. The flag is sampled before the
            // call goes on to DOS.
            if (regs.ah() == 0x50 || regs.ah() == 0x51) flagAtPspCalls.push_back(m.peek8(flag));
            m.jumpTo(previous, regs);
        });
        dos.setVector(0x21, {code, 0});
    });
    r.rig.keys().press("Alt+Space").press("Esc").press("q");
    // Leaves out the calls made while the spy itself was being loaded.
    flagAtPspCalls.clear();
    std::vector<uint16_t> keys = r.runForeground();
    EXPECT_EQ(r.popUps, 1);
    EXPECT_EQ(keys, std::vector<uint16_t>{kQWord});
    // 51h and 50h at the pop-up, 50h at the pop-down, each with the flag at 1.
    EXPECT_EQ(flagAtPspCalls, (std::vector<uint8_t>{1, 1, 1}));
    // The flag must also come down again after the last swap.
    pc::FarPtr flag{pc::Dos::kDataSegment, pc::Dos::kCriticalErrorFlag};
    EXPECT_EQ(r.rig.machine().memory().read8(flag.linear()), 0);
}

}  // namespace
}  // namespace nuvtest::resident
