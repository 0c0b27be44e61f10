#include <memory>

#include "programs/common/nuvr_program.h"
#include "programs/common/resident_session.h"

int main(int argc, char** argv) {
    auto makeProgram = [](std::function<void(bool)>) -> std::unique_ptr<pc::Program> {
        return std::make_unique<nuv::NuvrProgram>();
    };
    return nuv::RunResident(makeProgram, "NUVR.EXE", argc, argv);
}
