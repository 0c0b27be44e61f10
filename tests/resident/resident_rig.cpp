#include "resident/resident_rig.h"

#include <gtest/gtest.h>

#include "programs/common/program_data.h"
#include "resident/resident_layout.h"

namespace nuvtest::resident {

std::vector<std::string> NumberedEntries(int count) {
    std::vector<std::string> entries;
    for (int i = 1; i <= count; ++i) {
        std::string name = "Name " + std::string(i < 10 ? "0" : "") + std::to_string(i);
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
    auto& copy = copies.emplace_back(std::make_unique<nuv::NuvrProgram>());
    copy->setPopUpObserver([this](bool up) { popUps += up ? 1 : 0; });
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
    ADD_FAILURE() << "no copy of NUVR is resident";
    return *copies.front();
}

void ResidentRig::install(const std::string& tail) {
    Run run = nuvr(tail);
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
    runProgram([&](nuv::DosServices& dos) {
        for (;;) {
            pc::Registers r;
            r.setAh(0x00);
            dos.machine().interrupt(0x16, r);
            keys.push_back(r.ax);
            if (r.al() == 'q') return;
        }
    });
    return keys;
}

int BlocksOwnedBy(pc::Dos& dos, uint16_t psp) {
    int count = 0;
    for (const auto& block : dos.memoryArena().blocks()) count += block.owner == psp ? 1 : 0;
    return count;
}

}  // namespace nuvtest::resident
