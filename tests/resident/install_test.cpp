#include <gtest/gtest.h>

#include <cstdio>

#include "resident/install.h"
#include "resident/resident_layout.h"
#include "resident/resident_rig.h"

namespace nuvtest::resident {
namespace {

const std::string kUnloaded = "NUVr Unloaded\r\n";
const std::string kAlreadyLoaded = "NUVr Already Loaded\r\n";
const std::string kNotResident = "NUVr is Not Resident\r\n";
const std::string kUnable = "Unable to Unload NUVr\r\n";

uint16_t Psp(nuv::NuvrProgram& copy) {
    return copy.resident()->copy.psp;
}

// A program of the machine that hooks INT 21h after NUVR and stays resident
// itself; a second run of it takes the hook out again.
struct LaterHook {
    pc::FarPtr saved;
    void install(ResidentRig& r) {
        r.runProgram(
            [&](nuv::DosServices& dos) {
                saved = dos.getVector(0x21);
                pc::FarPtr handler{static_cast<uint16_t>(dos.currentPsp() + 0x10), 0x0000};
                pc::FarPtr chain = saved;
                pc::Machine& m = dos.machine();
                m.bindHandler(handler, [&m, chain](pc::Registers& regs) { m.jumpTo(chain, regs); });
                dos.setVector(0x21, handler);
                dos.keepProcess(0, 0x20);
            },
            "C:\\TSR\\HOOK21.EXE");
    }
    void remove(ResidentRig& r) {
        r.runProgram([&](nuv::DosServices& dos) { dos.setVector(0x21, saved); });
    }
};

TEST(ResidentLifecycle, InstallReportUnloadAndInstallAgain) {
    ResidentRig r;
    ResidentRig::Run first = r.nuvr();
    EXPECT_TRUE(first.exec.stayedResident);
    EXPECT_EQ(first.exec.exitCode, 0);
    ASSERT_TRUE(r.copies[0]->installed());
    uint16_t psp = Psp(*r.copies[0]);
    EXPECT_GE(BlocksOwnedBy(r.rig.dos(), psp), 2);  // environment and program

    for (const char* tail : {"", "/?", "smith /b"}) {
        ResidentRig::Run again = r.nuvr(tail);
        EXPECT_FALSE(again.exec.stayedResident) << tail;
        EXPECT_EQ(again.output, kAlreadyLoaded) << tail;
    }

    ResidentRig::Run unload = r.nuvr("/u");
    EXPECT_EQ(unload.output, kUnloaded);
    EXPECT_EQ(unload.exec.exitCode, 0);
    EXPECT_FALSE(r.copies[0]->installed());
    EXPECT_EQ(BlocksOwnedBy(r.rig.dos(), psp), 0);
    for (uint8_t vector : nuv::kHookedVectors) {
        EXPECT_NE(r.rig.machine().vector(vector).segment, r.copies[0]->resident()->copy.codeSegment)
            << int(vector);
    }

    EXPECT_EQ(r.nuvr("/U").output, kNotResident);
    // The freed memory still holds the plain identifier; it is not taken for a copy.
    ResidentRig::Run reinstall = r.nuvr();
    EXPECT_TRUE(reinstall.exec.stayedResident) << reinstall.output;
    EXPECT_EQ(r.nuvr("").output, kAlreadyLoaded);
}

// What stays is the PSP through the end of the stack at the data segment's
// top: no less (the resident code, data and stack would be given away) and
// no more.
TEST(ResidentLifecycle, TheCopyKeepsItsPspThroughTheEndOfItsStack) {
    ResidentRig r;
    r.install();
    const nuv::ResidentCopy& copy = r.resident().resident()->copy;
    const pc::MemoryArena& arena = r.rig.dos().memoryArena();
    EXPECT_EQ(arena.ownerOf(copy.psp), copy.psp);
    EXPECT_EQ(copy.psp + arena.sizeOf(copy.psp), copy.dataSegment + copy.dataParagraphs);
}

TEST(ResidentLifecycle, NothingResidentNeedsNoConfiguration) {
    ResidentRig r;
    std::remove(r.rig.hostPath(nuvFile("NUV.CNF")).c_str());
    EXPECT_EQ(r.nuvr("/U").output, kNotResident);
    ResidentRig::Run run = r.nuvr();
    EXPECT_EQ(run.output, "Config File NUV.CNF Not Found\r\n");
    EXPECT_FALSE(run.exec.stayedResident);
    EXPECT_FALSE(r.copies.back()->installed());
}

TEST(ResidentLifecycle, ALaterHookOfDosStopsTheUnloadUntilItIsGone) {
    ResidentRig r;
    r.install();
    uint16_t residentCode = r.kernel().armed() ? r.resident().resident()->copy.codeSegment : 0;
    uint16_t psp = Psp(r.resident());
    LaterHook hook;
    hook.install(r);

    EXPECT_EQ(r.nuvr("/U").output, kUnable);
    pc::Machine& m = r.rig.machine();
    // The vectors before 21h in the unload order are back; 21h on stay hooked.
    for (uint8_t vector : {0x09, 0x08, 0x10, 0x13, 0x14, 0x16, 0x17})
        EXPECT_NE(m.vector(vector).segment, residentCode) << int(vector);
    for (uint8_t vector : {0x25, 0x26, 0x28}) EXPECT_EQ(m.vector(vector).segment, residentCode);
    EXPECT_GE(BlocksOwnedBy(r.rig.dos(), psp), 2);
    EXPECT_EQ(r.nuvr().output, kAlreadyLoaded);

    // The keyboard is no longer watched: the hot key reaches the program.
    r.rig.keys().press("Alt+Space").press("q");
    std::vector<uint16_t> keys = r.runForeground();
    EXPECT_EQ(r.popUps, 0);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x3920, 0x1071}));

    hook.remove(r);
    EXPECT_EQ(r.nuvr("/U").output, kUnloaded);
    EXPECT_EQ(BlocksOwnedBy(r.rig.dos(), psp), 0);
    for (uint8_t vector : nuv::kHookedVectors) EXPECT_NE(m.vector(vector).segment, residentCode);
}

TEST(ResidentLifecycle, UnloadFreesEveryBlockTheCopyOwns) {
    // A copy of the machine's own that allocates a block for itself before
    // it goes resident, as a program with dynamic arrays does.
    ResidentRig r;
    uint16_t extra = 0, psp = 0;
    {
        LambdaProgram tsr([&](const pc::ProgramContext& context) {
            nuv::DosServices dos(context.machine, {context.dataSegment, 0});
            nuv::ResidentCopy copy{dos, context.psp, context.codeSegment, context.dataSegment,
                                   context.dataParagraphs};
            nuv::RecordProgramStart(copy, "NUVr  vr.1.10");
            psp = context.psp;
            extra = dos.allocateBlock(0x40);
            nuv::GoResident(copy, "NUVr  vr.1.10");
        });
        auto run = r.rig.run(tsr, kNuvrPath);
        ASSERT_TRUE(run.exec.stayedResident);
    }
    ASSERT_NE(extra, 0);
    EXPECT_EQ(r.rig.dos().memoryArena().ownerOf(extra), psp);
    EXPECT_EQ(BlocksOwnedBy(r.rig.dos(), psp), 3);
    // Nothing of it is hooked: the saved vectors are all ones.
    for (int i = 0; i < nuv::kHookCount; ++i) {
        r.rig.machine().memory().write32(
            pc::FarPtr{static_cast<uint16_t>(psp + 0x10), nuv::kernel_data::SavedVectorOffset(i)}
                .linear(),
            nuv::kernel_data::kNotHooked);
    }
    r.rig.machine().memory().write16(
        pc::FarPtr{static_cast<uint16_t>(psp + 0x20), nuv::resident_data::kCodeSegment}.linear(),
        static_cast<uint16_t>(psp + 0x10));

    EXPECT_EQ(r.nuvr("/U").output, kUnloaded);
    EXPECT_EQ(BlocksOwnedBy(r.rig.dos(), psp), 0);
    EXPECT_EQ(r.rig.dos().currentPsp(), r.rig.dos().shellPsp());
}

TEST(ResidentLifecycle, OnlyCopiesBelowTheRunningOneAreFound) {
    ResidentRig r;
    r.install();
    nuv::ResidentCopy& resident = r.resident().resident()->copy;
    uint16_t found = 0, own = 0;
    // Searching from the resident copy itself finds nothing: its own
    // identifier stops the search, and nothing lies below it.
    r.runProgram([&](nuv::DosServices& dos) {
        nuv::ResidentCopy self{dos, resident.psp, resident.codeSegment, resident.dataSegment,
                               resident.dataParagraphs};
        found = nuv::IsResident(self, "NUVr  vr.1.10");
    });
    EXPECT_EQ(found, 0);
    r.runProgram([&](nuv::DosServices& dos) {
        nuv::ResidentCopy self{dos, dos.currentPsp(),
                               static_cast<uint16_t>(dos.currentPsp() + 0x10),
                               static_cast<uint16_t>(dos.currentPsp() + 0x20), 0x1000};
        nuv::RecordProgramStart(self, "NUVr  vr.1.10");
        found = nuv::IsResident(self, "NUVr  vr.1.10");
        own = self.dataSegment;
        // The search leaves its own identifier plain.
        EXPECT_EQ(dos.machine().peek8({own, nuv::resident_data::kResidentId}), 'N');
    });
    EXPECT_EQ(found, resident.dataSegment);
    EXPECT_GT(own, found);
}

}  // namespace
}  // namespace nuvtest::resident
