#include <memory>

#include "programs/common/nuvr_program.h"
#include "programs/common/resident_session.h"

int main(int argc, char** argv) {
    auto makeProgram = [](std::function<void(bool)> popUp) -> std::unique_ptr<pc::Program> {
        auto program = std::make_unique<nuv::NuvrProgram>();
        program->setPopUpObserver(std::move(popUp));
        return program;
    };
    return nuv::RunResident(makeProgram, "NUVR.EXE", argc, argv);
}
