/*
 * Runs small lambdas as DOS programs on an emulated PC and checks what loading and ending a
 * program does to memory, interrupt vectors and the current PSP. Inside the lambda a test sees the
 * machine as the program would, through DosServices, raw memory reads or INT 21h; after rig.run
 * returns it looks at what DOS has left behind. Expected addresses are in paragraphs of 16 bytes,
 * so a segment plus a paragraph count gives the next segment. Each test builds its own rig, so
 * nothing carries over between tests.
 */
#include <gtest/gtest.h>

#include <optional>

#include "console/dos_services.h"
#include "support/pc_rig.h"

namespace {

using nuv::DosServices;
using pc::Dos;
using pc::MemoryArena;

// One memory block as read from its header paragraph: signature at offset 0, owner at 1, size in
// paragraphs at 3, name at 8. The memory itself starts at header + 1.
struct Walked {
    uint16_t header;
    char signature;
    uint16_t owner;
    uint16_t paragraphs;
    std::string name;
};

// Walks the chain as a resident program does: from the word before the list
// of lists, block after block, until the 'Z' block.
std::vector<Walked> walkChain(pc::Machine& m, DosServices& dos) {
    std::vector<Walked> chain;
    uint16_t header = dos.firstMemoryBlock();
    // The bound ends the walk even if a damaged chain loops back on itself.
    for (int guard = 0; guard < 1000; ++guard) {
        Walked b{header,
                 static_cast<char>(m.peek8({header, 0})),
                 m.peek16({header, 1}),
                 m.peek16({header, 3}),
                 {}};
        for (uint16_t i = 0; i < 8; ++i) {
            char c = static_cast<char>(m.peek8({header, static_cast<uint16_t>(8 + i)}));
            // A name shorter than eight characters ends at a zero byte; one of eight has no
            // terminator.
            if (c == 0) break;
            b.name.push_back(c);
        }
        chain.push_back(b);
        // Anything but 'M' ends the walk, so callers check for themselves that the last signature
        // is 'Z'.
        if (b.signature != 'M') break;
        header = static_cast<uint16_t>(header + 1 + b.paragraphs);
    }
    return chain;
}

TEST(DosExec, ProgramSegmentPrefixHoldsWhatDosPutsThere) {
    nuvtest::PcRig rig;
    uint16_t shell = rig.dos().currentPsp();
    std::optional<pc::ProgramContext> seen;
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        // The context is copied out so that it can still be checked after the program has ended.
        seen.emplace(ctx);
        pc::Machine& m = ctx.machine;
        DosServices dos(m, {ctx.dataSegment, 0});
        EXPECT_EQ(dos.currentPsp(), ctx.psp);
        EXPECT_EQ(dos.getPsp(), ctx.psp);
        EXPECT_EQ(dos.getDta(), (pc::FarPtr{ctx.psp, 0x80}));
        // The PSP starts with the instruction INT 20h, bytes CD 20, which read as a little-endian
        // word give 0x20CD.
        EXPECT_EQ(m.peek16({ctx.psp, 0}), 0x20CD);
        EXPECT_EQ(m.peek16({ctx.psp, 0x2C}), ctx.environment);
        EXPECT_EQ(m.peek16({ctx.psp, 0x16}), shell);
        EXPECT_EQ(m.peek16({ctx.psp, 0x02}), ctx.dataSegment + ctx.dataParagraphs);
        // The PSP takes 256 bytes, 0x10 paragraphs; the code follows it, and the data follows the
        // 0x20 paragraphs of code asked for below.
        EXPECT_EQ(ctx.codeSegment, ctx.psp + 0x10);
        EXPECT_EQ(ctx.dataSegment, ctx.codeSegment + 0x20);
        // The length byte at 0x80 counts the three characters of " /B" at 0x81 to 0x83; the
        // carriage return at 0x84 is not counted.
        EXPECT_EQ(m.peek8({ctx.psp, 0x80}), 3);
        EXPECT_EQ(m.peek8({ctx.psp, 0x84}), '\r');
        EXPECT_EQ(dos.commandTail(), " /B");
        // The data segment starts zeroed.
        for (uint16_t i = 0; i < 0x100; ++i) ASSERT_EQ(m.peek8({ctx.dataSegment, i}), 0);
    });
    auto result = rig.run(program, "C:\\NUV\\NUVN.EXE", " /B",
                          {.dataParagraphs = 0x100, .codeParagraphs = 0x20});
    EXPECT_EQ(result.exec.exitCode, 0);
    EXPECT_FALSE(result.exec.stayedResident);
    EXPECT_EQ(seen->dataParagraphs, 0x100);
    // Ending the program makes the shell current again, with its transfer area back at offset 0x80
    // of its own PSP.
    EXPECT_EQ(rig.dos().currentPsp(), shell);
    EXPECT_EQ(rig.dos().currentDta(), (pc::FarPtr{shell, 0x80}));
}

TEST(DosExec, CommandTailIsCutTo126Characters) {
    nuvtest::PcRig rig;
    std::string tail(130, 'x');
    // Marks the last character that is kept. It lands at 0x81 + 125 = 0xFE, which leaves 0xFF, the
    // last byte of the PSP, for the carriage return.
    tail[125] = 'E';
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        DosServices dos(ctx.machine, {ctx.dataSegment, 0});
        EXPECT_EQ(ctx.machine.peek8({ctx.psp, 0x80}), 126);
        EXPECT_EQ(ctx.machine.peek8({ctx.psp, 0xFF}), '\r');
        EXPECT_EQ(dos.commandTail(), tail.substr(0, 126));
    });
    rig.run(program, "C:\\NUV\\NUVN.EXE", tail);
}

TEST(DosExec, EnvironmentEndsWithTheProgramPathFromDos3On) {
    struct Case {
        uint8_t major;
        std::string path;
    };
    for (const Case& c :
         {Case{5, "C:\\NUV\\NUVR.EXE"}, Case{3, "C:\\NUV\\NUVR.EXE"}, Case{2, ""}}) {
        SCOPED_TRACE(c.major);
        nuvtest::PcRig rig({.dosMajor = c.major});
        nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
            DosServices dos(ctx.machine, {ctx.dataSegment, 0});
            EXPECT_EQ(dos.majorVersion(), c.major);
            EXPECT_EQ(dos.programPath(), c.path);
            // The strings, the empty one, then (DOS 3 on) the count word and the path.
            std::string block;
            // The size of the environment comes from its block header, one paragraph below it: the
            // word at offset 3, times 16 for bytes.
            uint16_t bytes = static_cast<uint16_t>(
                ctx.machine.peek16({static_cast<uint16_t>(ctx.environment - 1), 3}) * 16);
            for (uint16_t i = 0; i < bytes; ++i)
                block.push_back(static_cast<char>(ctx.machine.peek8({ctx.environment, i})));
            // The length is given because a plain literal would end at its first zero. The match
            // is the end of the last string plus the empty string, so the count word is at end + 2
            // and the path at end + 4.
            size_t end = block.find(std::string("\0\0", 2));
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(block.substr(0, block.find('\0')), "COMSPEC=C:\\COMMAND.COM");
            if (c.major >= 3) {
                EXPECT_EQ(block.substr(end + 2, 2), std::string("\x01\x00", 2));
                EXPECT_EQ(block.substr(end + 4, c.path.size() + 1), c.path + '\0');
            } else {
                // Before DOS 3 no path is stored, so the rest of the block has to be zeros.
                EXPECT_EQ(block.substr(end + 2).find_first_not_of('\0'), std::string::npos);
            }
        });
        rig.run(program, "C:\\NUV\\NUVR.EXE");
    }
}

TEST(DosExec, ProgramMemoryIsAChainOfBlocksOwnedByItsPsp) {
    nuvtest::PcRig rig;
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        DosServices dos(ctx.machine, {ctx.dataSegment, 0});
        std::vector<Walked> chain = walkChain(ctx.machine, dos);
        ASSERT_GE(chain.size(), 4u);
        EXPECT_EQ(chain.front().header, Dos::kFirstMemoryBlock);
        EXPECT_EQ(chain.back().signature, 'Z');
        // The last block must reach exactly to the top of memory, with no gap after it.
        EXPECT_EQ(chain.back().header + 1 + chain.back().paragraphs, Dos::kTopOfMemory);
        for (size_t i = 0; i + 1 < chain.size(); ++i) EXPECT_EQ(chain[i].signature, 'M');
        int owned = 0;
        for (const Walked& b : chain) {
            if (b.owner != ctx.psp) continue;
            ++owned;
            if (b.header + 1 == ctx.psp) {
                EXPECT_EQ(b.name, "NUVR");
                // The PSP's 0x10 paragraphs plus code and data, 0x1020 in all.
                EXPECT_EQ(b.paragraphs, 0x10 + 0x10 + 0x1000);
            } else {
                EXPECT_EQ(b.header + 1, ctx.environment);
            }
        }
        // The program itself and its environment.
        EXPECT_EQ(owned, 2);

        uint16_t block = dos.allocateBlock(0x40);
        ASSERT_NE(block, 0);
        EXPECT_EQ(ctx.machine.peek16({static_cast<uint16_t>(block - 1), 1}), ctx.psp);
        EXPECT_TRUE(dos.freeBlock(block));
        // Owner 0 marks a free block; the header stays in the chain.
        EXPECT_EQ(ctx.machine.peek16({static_cast<uint16_t>(block - 1), 1}), 0);
        // One paragraph past the start is not the address of a block, so DOS answers 9, invalid
        // memory block.
        EXPECT_FALSE(dos.freeBlock(block + 1));
        EXPECT_EQ(dos.lastError(), 9);
        // 0xF000 paragraphs are 960 KB, more than conventional memory holds: error 8, insufficient
        // memory.
        EXPECT_EQ(dos.allocateBlock(0xF000), 0);
        EXPECT_EQ(dos.lastError(), 8);
        // Kept past the end of the program unless it frees it: DOS frees it then.
        dos.allocateBlock(0x80);
    });
    rig.run(program, "C:\\NUV\\NUVR.EXE");
    std::vector<MemoryArena::Block> after = rig.dos().memoryArena().blocks();
    ASSERT_FALSE(after.empty());
    for (const auto& b : after)
        EXPECT_TRUE(b.owner == 0 || b.owner == rig.dos().shellPsp()) << b.header;
}

TEST(DosExec, ResidentProgramKeepsItsBlockAndItsHandlers) {
    nuvtest::PcRig rig;
    std::optional<pc::ProgramContext> resident;
    int hookCalls = 0;
    nuvtest::LambdaProgram tsr([&](const pc::ProgramContext& ctx) {
        resident.emplace(ctx);
        DosServices dos(ctx.machine, {ctx.dataSegment, 0});
        pc::FarPtr previous = dos.getVector(0x60);
        pc::Machine& m = ctx.machine;
        // The handler runs after this function has returned, so previous is captured by value;
        // resident and hookCalls belong to the test body and live long enough.
        m.bindHandler({ctx.codeSegment, 0}, [&, previous](pc::Registers& r) {
            ++hookCalls;
            m.poke8({resident->dataSegment, 0x1000}, 0x55);
            // Passes the interrupt on to the handler that was there before, as a resident program
            // should.
            m.callAsInterrupt(previous, r);
        });
        dos.setVector(0x60, {ctx.codeSegment, 0});
        ctx.machine.poke8({ctx.dataSegment, 0x1000}, 0xAA);
        // Keeps everything from the PSP up to 0x200 paragraphs into the data segment. That is
        // 0x2000 bytes of data, so the byte at 0x1000 that the handler writes lies in the kept
        // part.
        dos.keepProcess(0, static_cast<uint16_t>(ctx.dataSegment + 0x200 - ctx.psp));
    });
    auto first = rig.run(tsr, "C:\\NUV\\NUVR.EXE");
    ASSERT_TRUE(first.exec.stayedResident);
    EXPECT_EQ(rig.dos().currentPsp(), rig.dos().shellPsp());
    auto& arena = rig.dos().memoryArena();
    EXPECT_EQ(arena.ownerOf(resident->psp), resident->psp);
    EXPECT_EQ(arena.sizeOf(resident->psp), resident->dataSegment + 0x200 - resident->psp);
    EXPECT_EQ(arena.ownerOf(resident->environment), resident->psp);  // DOS leaves it to the program

    // A second program lives beside it, and its interrupt reaches the resident handler.
    nuvtest::LambdaProgram second([&](const pc::ProgramContext& ctx) {
        EXPECT_NE(ctx.psp, resident->psp);
        EXPECT_GT(ctx.psp, resident->psp);
        // Still the value the first program stored, so loading the second did not overwrite it.
        // The interrupt below changes it to 0x55.
        EXPECT_EQ(ctx.machine.peek8({resident->dataSegment, 0x1000}), 0xAA);
        pc::Registers r;
        ctx.machine.interrupt(0x60, r);
        DosServices dos(ctx.machine, {ctx.dataSegment, 0});
        dos.terminate(7);
    });
    auto secondResult = rig.run(second, "C:\\OTHER.EXE");
    EXPECT_EQ(secondResult.exec.exitCode, 7);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(rig.machine().memory().read8(pc::FarPtr{resident->dataSegment, 0x1000}.linear()),
              0x55);
}

TEST(DosExec, TerminationRestoresTheVectorsKeptInThePsp) {
    nuvtest::PcRig rig;
    pc::FarPtr before = rig.machine().vector(0x24);
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        DosServices dos(ctx.machine, {ctx.dataSegment, 0});
        // The program leaves both vectors changed; ending it has to put back the values saved in
        // its PSP.
        dos.setVector(0x24, {ctx.codeSegment, 0x10});
        dos.setVector(0x23, {ctx.codeSegment, 0x20});
        dos.terminate(0);
    });
    rig.run(program, "C:\\P.EXE");
    EXPECT_EQ(rig.machine().vector(0x24), before);
    EXPECT_EQ(rig.machine().vector(0x23), Dos::kCtrlBreakEntry);
}

TEST(DosExec, ScriptRunningOutEndsTheProgramCleanly) {
    nuvtest::PcRig rig;
    rig.keys().press("a");
    uint8_t key = 0;
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        // The loop has no exit of its own. The script holds one key, so the second read finds none
        // and the run is ended from inside the DOS call.
        for (;;) {
            pc::Registers r;
            r.setAh(0x08);
            ctx.machine.interrupt(0x21, r);
            key = r.al();
        }
    });
    auto result = rig.run(program, "C:\\P.EXE");
    EXPECT_TRUE(result.inputExhausted);
    EXPECT_EQ(key, 'a');
    EXPECT_EQ(rig.dos().currentPsp(), rig.dos().shellPsp());
    // The count of active DOS calls must return to zero although the last call never finished.
    EXPECT_EQ(rig.dos().inDos(), 0);
}

TEST(DosExec, ProgramThatDoesNotFitIsNotRun) {
    nuvtest::PcRig rig;
    bool ran = false;
    nuvtest::LambdaProgram program([&](const pc::ProgramContext&) { ran = true; });
    // 0xA000 paragraphs are 640 KB for the data alone, so the load fails with error 8 before the
    // program gets control.
    auto result = rig.run(program, "C:\\BIG.EXE", "", {.dataParagraphs = 0xA000});
    EXPECT_EQ(result.exec.loadError, 8);
    EXPECT_FALSE(ran);
    // A failed load must not leave blocks behind under the PSP it would have had.
    for (const auto& b : rig.dos().memoryArena().blocks()) {
        EXPECT_TRUE(b.owner == 0 || b.owner == rig.dos().shellPsp());
    }
}

TEST(DosExec, ReturnCodeOfTheLastProgram) {
    nuvtest::PcRig rig;
    nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
        pc::Registers r;
        // Function 4Ch ends the program with the code in AL, here 0x2A.
        r.ax = 0x4C2A;
        ctx.machine.interrupt(0x21, r);
    });
    EXPECT_EQ(rig.run(program, "C:\\P.EXE").exec.exitCode, 0x2A);
    pc::Registers r;
    r.setAh(0x4D);
    rig.machine().interrupt(0x21, r);
    // Function 4Dh gives the exit code in AL and the way the program ended in AH, where 0 means a
    // normal end.
    EXPECT_EQ(r.ax, 0x002A);
}

}  // namespace
