/*
 * Sets up the emulated PC that the resident tests share and runs programs on it. The constructor
 * writes a configuration and a directory file; nuvr then runs a fresh copy of the program, which
 * is kept so that its kernel can be examined after it stays resident. Test code reaches the
 * machine as lambdas wrapped in programs, run either in the foreground or left resident as spies
 * and drivers.
 */
#include "resident/resident_rig.h"

#include <gtest/gtest.h>

#include "pc/bios/bios_data_area.h"
#include "programs/common/program_data.h"
#include "resident/resident_layout.h"

namespace nuvtest::resident {

std::vector<std::string> NumberedEntries(int count) {
    std::vector<std::string> entries;
    for (int i = 1; i <= count; ++i) {
        std::string name = "Name " + std::string(i < 10 ? "0" : "") + std::to_string(i);
        // The last two digits run from 10 to 99: entry 1 gets 555-0111, entry 20 gets 555-0130,
        // and entry 90 starts again at 10.
        entries.push_back(Entry("NN", name, "Comment", "555-01" + std::to_string(10 + i % 90)));
    }
    return entries;
}

nuv::Settings ResidentSettings() {
    nuv::Settings settings = ColourSetSettings();
    settings.HotKey = static_cast<int16_t>(kAltSpace);
    return settings;
}

ResidentRig::ResidentRig(RigOptions options) : rig(options) {
    writeConfig(ResidentSettings());
    writeDirectory(NumberedEntries(20));
    // Each idle moment with an active kernel replaces whileUp, so after the window closes it holds
    // the last picture taken. The callback captures this, which ties it to the rig's address.
    rig.machine().addIdleObserver([this] {
        for (auto& copy : copies) {
            if (copy->resident() && copy->resident()->kernel.Active()) whileUp = rig.screen();
        }
    });
}

void ResidentRig::writeConfig(const nuv::Settings& settings) {
    rig.writeFile(nuvFile("NUV.CNF"), ConfigFile(settings));
}

void ResidentRig::writeDirectory(const std::vector<std::string>& entries) {
    rig.writeFile(nuvFile("NUV.DIR"), DirectoryFile(entries));
}

ResidentRig::Run ResidentRig::nuvr(const std::string& tail) {
    // Held by pointer, so references to a copy stay valid when a later run makes the vector grow.
    auto& copy = copies.emplace_back(std::make_unique<nuv::NuvrProgram>());
    copy->setPopUpObserver([this](bool up) { popUps += up ? 1 : 0; });
    // The output text accumulates over runs; the old length lets this run return its own part.
    size_t before = rig.output().text().size();
    Run run;
    PcRig::RunResult result = rig.run(*copy, kNuvrPath, tail);
    run.exec = result.exec;
    run.inputExhausted = result.inputExhausted;
    run.output = rig.output().text().substr(before);
    return run;
}

nuv::NuvrProgram& ResidentRig::resident() {
    for (auto& copy : copies) {
        if (copy->installed()) return *copy;
    }
    // The fallback only gives the caller something to refer to after the failure is recorded. It
    // needs at least one earlier run of NUVR, since front() requires a copy.
    ADD_FAILURE() << "no copy of NUVR is resident";
    return *copies.front();
}

void ResidentRig::install(const std::string& tail) {
    Run run = nuvr(tail);
    // A failed ASSERT leaves this function, not the test that called it.
    ASSERT_TRUE(run.exec.stayedResident) << run.output;
    ASSERT_EQ(run.exec.exitCode, 0);
}

PcRig::RunResult ResidentRig::runProgram(const std::function<void(nuv::DosServices&)>& body,
                                         const std::string& path) {
    LambdaProgram program([&](const pc::ProgramContext& context) {
        nuv::DosServices dos(context.machine, nuv::TransferAreaOf(context));
        body(dos);
    });
    return rig.run(program, path);
}

std::vector<uint16_t> ResidentRig::runForeground() {
    std::vector<uint16_t> keys;
    runProgram([&](nuv::DosServices& dos) { keys = ReadKeysUntilQ(dos.machine()); });
    return keys;
}

void ResidentRig::installProgram(const std::string& path,
                                 const std::function<void(nuv::DosServices&, uint16_t)>& start) {
    LambdaProgram program([&](const pc::ProgramContext& context) {
        nuv::DosServices dos(context.machine, nuv::TransferAreaOf(context));
        // The DosServices object ends with this lambda, so a handler that start binds must capture
        // the machine and not dos.
        start(dos, context.codeSegment);
        // The size to keep is in paragraphs, from the PSP up to the data segment: with the PSP at
        // 1000h and data at 1050h, 50h paragraphs stay, which is 1280 bytes.
        dos.keepProcess(0, static_cast<uint16_t>(context.dataSegment - context.psp));
    });
    PcRig::RunResult run = rig.run(program, path);
    ASSERT_TRUE(run.exec.stayedResident);
}

std::vector<uint16_t> ReadKeysUntilQ(pc::Machine& m) {
    std::vector<uint16_t> keys;
    for (;;) {
        pc::Registers r;
        // Function 00h blocks until a key comes. The closing q is part of the result, so a queue
        // without one never satisfies the loop.
        r.setAh(0x00);
        m.interrupt(0x16, r);
        keys.push_back(r.ax);
        if (r.al() == 'q') return keys;
    }
}

void WaitTicks(pc::Machine& m, int ticks) {
    pc::FarPtr count{pc::bda::kSegment, pc::bda::kTickCount};
    uint32_t start = m.peek32(count);
    // The wait starts somewhere within a tick, so one tick may last anything up to about 55 ms.
    while (m.peek32(count) - start < static_cast<uint32_t>(ticks)) {
    }
}

void BusyDos(nuv::DosServices& dos, int ticks) {
    pc::Machine& m = dos.machine();
    pc::FarPtr inDos = dos.inDosFlagAddress();
    // Adding and later subtracting one, rather than writing 1 and 0, preserves a level that DOS
    // has already raised.
    m.poke8(inDos, static_cast<uint8_t>(m.peek8(inDos) + 1));
    WaitTicks(m, ticks);
    m.poke8(inDos, static_cast<uint8_t>(m.peek8(inDos) - 1));
}

int BlocksOwnedBy(pc::Dos& dos, uint16_t psp) {
    int count = 0;
    for (const auto& block : dos.memoryArena().blocks()) count += block.owner == psp ? 1 : 0;
    return count;
}

}  // namespace nuvtest::resident
