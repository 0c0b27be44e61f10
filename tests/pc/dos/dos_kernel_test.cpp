/*
 * Each test plays the part of a DOS program on an emulated PC: it calls INT 21h, through
 * DosServices or with raw registers, and checks the results against the state of the machine and
 * the rig. Most bodies run inside inProgram, which gives them a program's own segments; checks
 * after it look at what the run left behind, such as screen text, files and the log of handler
 * calls. The critical error tests share a fixture whose INT 24h handler records what DOS passes
 * and gives a chosen answer, so faults must be set up before the call that should meet them.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "console/dos_services.h"
#include "support/pc_rig.h"

namespace {

using nuv::DosServices;

// The span points into the text without copying it, so it must not outlive the characters behind
// it. The string literals passed here live for the whole run.
std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// DosServices gets the start of the program's data segment; tests that need memory of their own
// use higher offsets, 100h and 400h. An ASSERT that fails in the body leaves just the body, and
// the checks after inProgram still run.
void inProgram(nuvtest::PcRig& rig,
               const std::function<void(DosServices&, const pc::ProgramContext&)>& body) {
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        DosServices dos(ctx.machine, {ctx.dataSegment, 0});
        body(dos, ctx);
    });
    rig.run(program, "C:\\NUV\\TEST.EXE");
}

TEST(DosKernel, InDosIsRaisedOnlyWhileDosWorks) {
    nuvtest::PcRig rig;
    // The key has to be scripted before the program runs, because the read below blocks and
    // nothing inside the program could press it.
    rig.keys().press("x");
    inProgram(rig, [&](DosServices& dos, const pc::ProgramContext& ctx) {
        pc::FarPtr inDos = dos.inDosFlagAddress();
        EXPECT_EQ(inDos, rig.dos().inDosAddress());
        EXPECT_EQ(ctx.machine.peek8(inDos), 0);
        // DOS waiting for a key issues INT 28h with InDOS raised.
        std::vector<uint8_t> seenInIdle;
        ctx.machine.bindHandler({ctx.codeSegment, 0}, [&](pc::Registers&) {
            seenInIdle.push_back(ctx.machine.peek8(inDos));
        });
        // The handler writes to a local vector, so the old INT 28h vector is kept and put back
        // once the samples are taken.
        pc::FarPtr previousIdle = dos.getVector(0x28);
        dos.setVector(0x28, {ctx.codeSegment, 0});
        pc::Registers r;
        r.setAh(0x08);
        ctx.machine.interrupt(0x21, r);
        EXPECT_EQ(r.al(), 'x');
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(seenInIdle.empty());
        for (uint8_t v : seenInIdle) EXPECT_EQ(v, 1);
        dos.setVector(0x28, previousIdle);
        EXPECT_EQ(ctx.machine.peek8(inDos), 0);

        // So does a timer tick that arrives during a file call.
        std::vector<uint8_t> seenInTick;
        // Offset 10h keeps this handler apart from the idle handler bound at offset 0. The old
        // vector is captured when the lambda is made, before setVector, so the chain leads to the
        // former handler and not back to this one.
        ctx.machine.bindHandler({ctx.codeSegment, 0x10},
                                [&, previous = dos.getVector(0x1C)](pc::Registers& regs) {
                                    seenInTick.push_back(ctx.machine.peek8(inDos));
                                    ctx.machine.callAsInterrupt(previous, regs);
                                });
        dos.setVector(0x1C, {ctx.codeSegment, 0x10});
        // Ticks fall due while interrupts are off; DOS enables them on entry.
        ctx.machine.cli();
        // The PC timer ticks about 18 times a second, so one second makes several ticks due.
        rig.clock().advance(pc::kSecond);
        // The version is ignored. The call is there to enter DOS, where the waiting ticks are let
        // in while InDOS is 1.
        dos.majorVersion();
        ctx.machine.sti();
        EXPECT_FALSE(seenInTick.empty());
        for (uint8_t v : seenInTick) EXPECT_EQ(v, 1);
        ctx.machine.service();
        EXPECT_EQ(ctx.machine.peek8(inDos), 0);
    });
}

TEST(DosKernel, ConsoleInputComesFromTheKeyboardWithEcho) {
    nuvtest::PcRig rig;
    rig.keys().type("abc").press("Backspace").type("d").press("Enter").press("F1").type("z");
    inProgram(rig, [&](DosServices&, const pc::ProgramContext& ctx) {
        pc::Machine& m = ctx.machine;
        pc::FarPtr buffer{ctx.dataSegment, 0x100};
        // The first byte of the buffer tells function 0Ah its size, counting the final CR: 10
        // leaves room for nine characters.
        m.poke8(buffer, 10);
        pc::Registers r;
        r.setAh(0x0A);
        r.ds = buffer.segment;
        r.dx = buffer.offset;
        m.interrupt(0x21, r);
        // The second byte is the count without the CR. Typing a, b, c, Backspace, d leaves "abd",
        // so it is 3, and the text starts at offset 102h.
        EXPECT_EQ(m.peek8({buffer.segment, 0x101}), 3);
        EXPECT_EQ(m.memory().readAsciiz(pc::FarPtr{buffer.segment, 0x102}.linear(), 4), "abd\r");
        // An extended key reads as 00h, then its scan code.
        r = {};
        r.setAh(0x07);
        m.interrupt(0x21, r);
        EXPECT_EQ(r.al(), 0);
        r.setAh(0x07);
        m.interrupt(0x21, r);
        EXPECT_EQ(r.al(), 0x3B);
        // Function 01h echoes what it reads, while 07h does not. This is why z shows up in the
        // output below and F1 leaves no trace.
        r.setAh(0x01);
        m.interrupt(0x21, r);
        EXPECT_EQ(r.al(), 'z');
        // Nothing waiting: direct input says so at once.
        r = {};
        r.setAh(0x06);
        // DL = FFh makes function 06h read instead of print; the zero flag then means that no key
        // was waiting.
        r.setDl(0xFF);
        m.interrupt(0x21, r);
        EXPECT_TRUE(r.zero());
    });
    // Backspace rubs out the c by stepping back, printing a space and stepping back again. Enter
    // echoes as a bare CR, with no line feed.
    EXPECT_EQ(rig.output().text(), "abc\b \bd\rz");
}

TEST(DosKernel, VectorsAreSetAndReturnedUnchanged) {
    nuvtest::PcRig rig;
    inProgram(rig, [&](DosServices& dos, const pc::ProgramContext& ctx) {
        EXPECT_EQ(dos.getVector(0x21), pc::Dos::kFunctionEntry);
        EXPECT_EQ(dos.getVector(0x28), pc::Dos::kIdleEntry);
        EXPECT_FALSE(dos.getVector(0x24).isNull());
        pc::FarPtr previous = dos.getVector(0x1C);
        // The test binds no handler at this address, so the old vector must go back before a tick
        // is taken through it. The new value is read both through DOS and from the machine's own
        // table, to show that they agree.
        dos.setVector(0x1C, {ctx.codeSegment, 0x1234});
        EXPECT_EQ(dos.getVector(0x1C), (pc::FarPtr{ctx.codeSegment, 0x1234}));
        EXPECT_EQ(ctx.machine.vector(0x1C), (pc::FarPtr{ctx.codeSegment, 0x1234}));
        dos.setVector(0x1C, previous);
        EXPECT_EQ(ctx.machine.vector(0x1C), previous);
    });
}

TEST(DosKernel, DateAndTimeComeFromTheMachineClock) {
    // The last two start values are hundredths and the day of the week, with Sunday as 0, so 5 is
    // a Friday.
    nuvtest::PcRig rig({.start = {1999, 12, 31, 23, 59, 58, 50, 5}});
    inProgram(rig, [&](DosServices& dos, const pc::ProgramContext&) {
        nuv::DosDate d = dos.date();
        EXPECT_EQ(d.year, 1999);
        EXPECT_EQ(d.month, 12);
        EXPECT_EQ(d.day, 31);
        EXPECT_EQ(d.dayOfWeek, 5);
        nuv::DosTime t = dos.time();
        EXPECT_EQ(t.hour, 23);
        EXPECT_EQ(t.minute, 59);
        EXPECT_EQ(t.second, 58);
        EXPECT_EQ(t.hundredths, 50);
        // 23:59:58.50 plus two seconds is 00:00:00.50, which carries through day, month and year
        // at once: Friday 31 December 1999 becomes Saturday 1 January 2000.
        rig.clock().advance(2 * pc::kSecond);
        d = dos.date();
        t = dos.time();
        EXPECT_EQ(d.year, 2000);
        EXPECT_EQ(d.month, 1);
        EXPECT_EQ(d.day, 1);
        EXPECT_EQ(d.dayOfWeek, 6);
        EXPECT_EQ(t.hour, 0);
        EXPECT_EQ(t.second, 0);
    });
}

TEST(DosKernel, ListOfListsLeadsToTheFirstMemoryBlock) {
    nuvtest::PcRig rig;
    inProgram(rig, [&](DosServices& dos, const pc::ProgramContext& ctx) {
        uint16_t first = dos.firstMemoryBlock();
        EXPECT_EQ(first, pc::Dos::kFirstMemoryBlock);
        // 'M' marks a memory block header with more blocks after it. The chain starts below the
        // program's own PSP.
        EXPECT_EQ(ctx.machine.peek8({first, 0}), 'M');
        EXPECT_LT(first, ctx.psp);
    });
}

TEST(DosKernel, PspAndDtaCanBeSwitched) {
    nuvtest::PcRig rig;
    inProgram(rig, [&](DosServices& dos, const pc::ProgramContext& ctx) {
        uint16_t own = dos.getPsp();
        dos.setPsp(rig.dos().shellPsp());
        EXPECT_EQ(dos.currentPsp(), rig.dos().shellPsp());
        // The program's own PSP goes back before the DTA part, so the rest of the body runs under
        // its own identity.
        dos.setPsp(own);
        pc::FarPtr dta{ctx.dataSegment, 0x400};
        dos.setDta(dta);
        EXPECT_EQ(dos.getDta(), dta);
        EXPECT_EQ(rig.dos().currentDta(), dta);
    });
}

TEST(DosKernel, VersionBelowThreeForOldDos) {
    // No program is needed here: the interrupt is issued straight on the rig's machine. AL holds
    // the major and AH the minor version, so 2.11 reads as 2 and 11.
    nuvtest::PcRig rig({.dosMajor = 2, .dosMinor = 11});
    pc::Registers r;
    r.setAh(0x30);
    rig.machine().interrupt(0x21, r);
    EXPECT_EQ(r.al(), 2);
    EXPECT_EQ(r.ah(), 11);
}

// A hard error on the disk reaches INT 24h with the registers DOS passes.
struct CriticalCall {
    // In AH, bit 0 is set for a write, bits 1 and 2 give the disk area (both set: data), bit 3
    // allows Fail and bit 4 allows Retry. A read fault in the data area is thus 08h + 10h + 06h =
    // 1Eh, and a write fault 1Fh. AL is the drive, counted from A: as 0.
    uint8_t ah, al;
    // The low byte is the error code; the tests mask off the rest.
    uint16_t di;
};

// The handler runs in the middle of the failing DOS call, and its AL decides how that call goes
// on: 1 retries, 2 aborts the program, 3 fails the call.
class DosCriticalErrors : public ::testing::Test {
  protected:
    // Hooks INT 24h for the length of body with a handler that gives `answer`.
    void withHandler(uint8_t answer, const std::function<void(DosServices&)>& body) {
        inProgram(rig, [&](DosServices& dos, const pc::ProgramContext& ctx) {
            ctx.machine.bindHandler({ctx.codeSegment, 0}, [&](pc::Registers& r) {
                calls.push_back({r.ah(), r.al(), r.di});
                // Both flags are sampled here because they have these values just while the
                // handler runs: DOS lowers InDOS and raises the critical error flag around INT
                // 24h. A later call overwrites the sample of an earlier one.
                inDosInHandler = ctx.machine.peek8(rig.dos().inDosAddress());
                criticalFlagInHandler =
                    ctx.machine.peek8({pc::Dos::kDataSegment, pc::Dos::kCriticalErrorFlag});
                r.setAl(answer);
                // The first retry meets the fault again and the second succeeds, so a retried call
                // asks exactly twice.
                if (answer == 1 && calls.size() == 2)
                    rig.faults().clearFaults();  // retried: it works now
            });
            dos.setVector(0x24, {ctx.codeSegment, 0});
            body(dos);
        });
    }

    nuvtest::PcRig rig;
    std::vector<CriticalCall> calls;
    // Both start at the opposite of what is expected, so a handler that never ran cannot pass the
    // checks.
    uint8_t inDosInHandler = 0xFF;
    uint8_t criticalFlagInHandler = 0;
};

TEST_F(DosCriticalErrors, FailAnswerMakesTheCallFail) {
    rig.writeFile("C:\\NUV.CNF", "settings");
    withHandler(3, [&](DosServices& dos) {
        int h = dos.open("C:\\NUV.CNF", nuv::open_mode::kReadWrite);
        ASSERT_GE(h, 0);
        // Set after the open, so that the read is the first call to meet a fault. Each fault is
        // cleared before the next is set, which gives one handler call per failing operation.
        rig.faults().failReads(EIO);
        uint8_t buffer[8];
        EXPECT_EQ(dos.read(h, buffer), -1);
        // 53h is the DOS error for a call failed by the INT 24h answer.
        EXPECT_EQ(dos.lastError(), 0x53);
        rig.faults().clearFaults();
        rig.faults().failWrites(EIO);
        EXPECT_EQ(dos.write(h, bytesOf("x")), -1);
        rig.faults().clearFaults();
        rig.faults().writeProtect(true);
        EXPECT_EQ(dos.create("C:\\NEW.DIR"), -1);
        rig.faults().clearFaults();
        dos.close(h);
    });
    ASSERT_EQ(calls.size(), 3u);
    // Read fault in the data area, fail and retry allowed; write fault; write protect.
    EXPECT_EQ(calls[0].ah, 0x08 | 0x10 | 0x06);
    EXPECT_EQ(calls[0].al, 2);  // drive C:
    // The codes are 0Bh for a read fault, 0Ah for a write fault and 0 for a write-protected disk.
    EXPECT_EQ(calls[0].di & 0xFF, 0x0B);
    EXPECT_EQ(calls[1].ah, 0x08 | 0x10 | 0x06 | 0x01);
    EXPECT_EQ(calls[1].di & 0xFF, 0x0A);
    EXPECT_EQ(calls[2].ah & 0x01, 0x01);
    EXPECT_EQ(calls[2].di & 0xFF, 0x00);
    EXPECT_EQ(inDosInHandler, 0);
    EXPECT_EQ(criticalFlagInHandler, 1);
    EXPECT_FALSE(rig.fileExists("C:\\NEW.DIR"));
}

TEST_F(DosCriticalErrors, RetryAnswerRepeatsTheCall) {
    withHandler(1, [&](DosServices& dos) {
        int h = dos.create("C:\\LOG.TXT");
        rig.faults().failWrites(EIO);
        // The full length comes back: the caller sees nothing of the two failed attempts, and the
        // file holds the text once.
        EXPECT_EQ(dos.write(h, bytesOf("line")), 4);
        dos.close(h);
    });
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(rig.readFile("C:\\LOG.TXT"), "line");
}

// Abort does not return to the caller, so `after` stays false. Ending the program midway through a
// call must still give the PSP back to the shell and leave InDOS at 0.
TEST_F(DosCriticalErrors, AbortAnswerEndsTheProgram) {
    bool after = false;
    withHandler(2, [&](DosServices& dos) {
        rig.faults().writeProtect(true);
        dos.create("C:\\NEW.DIR");
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(rig.dos().currentPsp(), rig.dos().shellPsp());
    EXPECT_EQ(rig.dos().inDos(), 0);
}

// With no handler installed by the program, the outcome is the same as with the Fail answer, error
// code included.
TEST_F(DosCriticalErrors, WithoutAHookTheCallFailsToo) {
    inProgram(rig, [&](DosServices& dos, const pc::ProgramContext&) {
        rig.faults().writeProtect(true);
        EXPECT_EQ(dos.create("C:\\NEW.DIR"), -1);
        EXPECT_EQ(dos.lastError(), 0x53);
    });
}

TEST_F(DosCriticalErrors, AnsweredScopeRecordsTheErrorAndRestoresTheVector) {
    inProgram(rig, [&](DosServices& dos, const pc::ProgramContext& ctx) {
        pc::FarPtr before = ctx.machine.vector(0x24);
        {
            // The inner braces matter: the old vector comes back when this object is destroyed,
            // which must happen before the last check.
            DosServices::CriticalErrorsAnswered answered(dos);
            EXPECT_NE(ctx.machine.vector(0x24), before);
            EXPECT_EQ(dos.create("C:\\OK.TXT") >= 0, true);
            EXPECT_FALSE(answered.errorSeen());
            rig.faults().writeProtect(true);
            EXPECT_EQ(dos.create("C:\\NEW.DIR"), -1);
            EXPECT_TRUE(answered.errorSeen());
            rig.faults().clearFaults();
        }
        EXPECT_EQ(ctx.machine.vector(0x24), before);
    });
}

// A missing file and a full disk are normal results, reported through the return value: -1 for the
// open, and 0 bytes written rather than an error for the write. INT 24h is kept for hardware
// faults.
TEST_F(DosCriticalErrors, OrdinaryErrorsDoNotAsk) {
    withHandler(3, [&](DosServices& dos) {
        EXPECT_EQ(dos.open("C:\\MISSING.TXT", nuv::open_mode::kRead), -1);
        int h = dos.create("C:\\FULL.TXT");
        rig.faults().diskFullAfter(0);
        EXPECT_EQ(dos.write(h, bytesOf("x")), 0);
        rig.faults().clearFaults();
        dos.close(h);
    });
    EXPECT_TRUE(calls.empty());
}

}  // namespace
